#!/usr/bin/python3
"""Runs every SavedModel of tf-models/saved_models.tsv through pelgrin-host and
checks the answer against an independent reading of the same file: Python
protobuf's own parser and JSON mapping, over the project's schema compiled
with protoc.

usage: compare_saved_models.py PELGRIN_HOST SCHEMA_DIR TF_MODELS_DIR
"""
import glob
import json
import math
import os
import struct
import subprocess
import sys
import tempfile

INVALID = "identifier: tarn_cnn_dravolt:dra_volt:SavedModelInvalid"


def load_schema(schema_dir, out_dir):
    protos = sorted(glob.glob(os.path.join(schema_dir, "tensorflow", "**", "*.proto"), recursive=True))
    subprocess.run(["protoc", "-I", schema_dir, "--python_out", out_dir] + protos, check=True)
    sys.path.insert(0, out_dir)
    from tensorflow.core.protobuf import saved_model_pb2  # noqa: E402
    return saved_model_pb2


def as_float32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def whitespace_outside_strings(text):
    """Whether the JSON text has a blank, tab or line end between its tokens."""
    in_string = escaped = False
    for ch in text:
        if in_string:
            if escaped:
                escaped = False
            elif ch == "\\":
                escaped = True
            elif ch == '"':
                in_string = False
        elif ch == '"':
            in_string = True
        elif ch in " \t\r\n":
            return True
    return False


def differences(ours, theirs, where, out):
    """Appends to `out` every place where the two JSON values differ."""
    if isinstance(ours, dict) and isinstance(theirs, dict):
        for key in sorted(set(ours) | set(theirs)):
            if key not in ours:
                out.append("%s.%s: missing" % (where, key))
            elif key not in theirs:
                out.append("%s.%s: unexpected" % (where, key))
            else:
                differences(ours[key], theirs[key], where + "." + key, out)
    elif isinstance(ours, list) and isinstance(theirs, list):
        if len(ours) != len(theirs):
            out.append("%s: %d elements, expected %d" % (where, len(ours), len(theirs)))
        for i, (a, b) in enumerate(zip(ours, theirs)):
            differences(a, b, "%s[%d]" % (where, i), out)
    elif isinstance(ours, bool) or isinstance(theirs, bool):
        if ours is not theirs:
            out.append("%s: %r, expected %r" % (where, ours, theirs))
    elif isinstance(ours, (int, float)) and isinstance(theirs, (int, float)):
        # Float fields may be printed with more digits by one printer; both
        # texts must name the same single-precision value.
        if ours != theirs and not (math.isfinite(ours) and as_float32(ours) == as_float32(theirs)):
            out.append("%s: %r, expected %r" % (where, ours, theirs))
    elif ours != theirs or type(ours) is not type(theirs):
        out.append("%s: %r, expected %r" % (where, ours, theirs))


def main():
    host, schema_dir, models_dir = sys.argv[1:4]
    from google.protobuf import json_format
    with tempfile.TemporaryDirectory() as tmp:
        saved_model_pb2 = load_schema(schema_dir, tmp)
        with open(os.path.join(models_dir, "saved_models.tsv")) as sheet:
            rows = [line.rstrip("\n").split("\t") for line in sheet][1:]
        passed = failed = 0
        for relative, outcome in rows:
            path = os.path.join(models_dir, relative)
            run = subprocess.run([host, "saved_model", path], capture_output=True)
            problems = []
            if outcome == "json":
                if run.returncode != 0:
                    problems.append("failed: " + run.stderr.decode(errors="replace").strip())
                else:
                    message = saved_model_pb2.SavedModel()
                    with open(path, "rb") as f:
                        message.ParseFromString(f.read())
                    theirs = json.loads(json_format.MessageToJson(
                        message, including_default_value_fields=True,
                        preserving_proto_field_name=True))
                    text = run.stdout.decode("ascii")
                    if not text.endswith("\n") or whitespace_outside_strings(text[:-1]):
                        problems.append("not one compact line")
                    differences(json.loads(text), theirs, "$", problems)
            elif outcome == "user:SavedModelInvalid":
                if run.returncode != 1 or INVALID not in run.stderr.decode(errors="replace"):
                    problems.append("expected SavedModelInvalid, got status %d: %s"
                                    % (run.returncode, run.stderr.decode(errors="replace").strip()))
            else:
                problems.append("unknown outcome " + outcome)
            if problems:
                failed += 1
                print("FAIL %s\n  %s" % (relative, "\n  ".join(problems[:20])))
            else:
                passed += 1
                print("ok   %s" % relative)
        print("%d passed, %d failed" % (passed, failed))
        return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
