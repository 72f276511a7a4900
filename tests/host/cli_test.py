#!/usr/bin/python3
"""Runs pelgrin-host as a user would: the demo, both commands, failures and a
bad command line, checking exit status and output.

usage: cli_test.py PELGRIN_HOST
"""
import os
import subprocess
import sys
import tempfile

host = sys.argv[1]
sample = os.path.join(os.path.dirname(host), "sample_model")
index = os.path.join(sample, "variables", "variables.index")
kernel = '{"values":{"class":"single","dims":[2,3],"data":[0.5,-1.25,2,0.75,-0.125,3.5]},"ndims":2}\n'
invalid = "identifier: tarn_cnn_dravolt:dra_volt:SavedModelInvalid\n"
failures = []
passed = 0


def check(args, status, stdout=None, stderr_has=None, stdout_has=None):
    run = subprocess.run([host] + args, capture_output=True, text=True)
    problems = []
    if run.returncode != status:
        problems.append("status %d, expected %d" % (run.returncode, status))
    if stdout is not None and run.stdout != stdout:
        problems.append("stdout %r" % run.stdout[:300])
    if stdout_has is not None and stdout_has not in run.stdout:
        problems.append("stdout lacks %r" % stdout_has)
    if stderr_has is not None and stderr_has not in run.stderr:
        problems.append("stderr %r lacks %r" % (run.stderr[:300], stderr_has))
    global passed
    print(("FAIL " if problems else "ok   ") + " ".join(args), *problems, sep="\n  ")
    failures.extend(problems)
    passed += not problems


check(["demo"], 0, stdout_has=kernel)
check(["checkpoint", index, "1"], 0, stdout=kernel)
check(["checkpoint", index, "1.9"], 0, stdout=kernel)
check(["checkpoint", index, "3"], 0,
      stdout='{"values":{"class":"double","dims":[1,1],"data":[3.141592653589793]},"ndims":0}\n')
check(["checkpoint", index, "nan"], 1, stdout="", stderr_has=invalid)
check(["checkpoint", index, "-inf"], 1, stdout="", stderr_has=invalid)
check(["checkpoint", index, "4"], 1,
      stderr_has="identifier: tarn_cnn_dravolt:dra_volt:UnsupportedVariableDataType\n")
check(["saved_model", os.path.join(sample, "saved_model.pb")], 0,
      stdout_has='{"saved_model_schema_version":"1","meta_graphs":[{')
with tempfile.TemporaryDirectory() as tmp:
    missing = os.path.join(tmp, "missing.pb")
    check(["saved_model", missing], 1, stdout="", stderr_has=invalid)
    # A failure that is no user error has no identifier line.
    run = subprocess.run([host, "checkpoint", os.path.join(tmp, "missing.index"), "0"],
                         capture_output=True, text=True)
    ok = run.returncode == 1 and run.stderr.startswith("error: ") and "identifier:" not in run.stderr
    print(("ok   " if ok else "FAIL ") + "checkpoint missing.index 0")
    if not ok:
        failures.append("missing index: %d %r" % (run.returncode, run.stderr))
    passed += ok
for bad in ([], ["saved_model"], ["checkpoint", index], ["checkpoint", index, "one"],
            ["checkpoint", index, "1x"], ["load", "x"], ["demo", "x"]):
    check(bad, 2, stdout="", stderr_has="usage:")
check(["--module", "/nonexistent/pelgrin.so", "demo"], 1, stderr_has="cannot load the module")

print("%d passed, %d failed" % (passed, len(failures)))
sys.exit(1 if failures else 0)
