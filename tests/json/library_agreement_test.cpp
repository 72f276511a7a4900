// The module's JSON writer against the library printer: the same text on
// small hand-made messages of every kind of field, and the places where it
// prints the JSON mapping on purpose instead of the library's text.
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/duration.pb.h>
#include <google/protobuf/empty.pb.h>
#include <google/protobuf/field_mask.pb.h>
#include <google/protobuf/struct.pb.h>
#include <google/protobuf/timestamp.pb.h>
#include <google/protobuf/type.pb.h>
#include <google/protobuf/wrappers.pb.h>
#include <gtest/gtest.h>

#include "fixtures/saved_model_files.h"
#include "tensorflow/core/protobuf/saved_model.pb.h"
#include "tests/json/json_support.h"

namespace {

using json_test::anyOf;
using json_test::libraryText;
using json_test::moduleText;
using json_test::rawAny;
namespace pb = google::protobuf;
namespace tf = tensorflow;

// A MetaInfoDef whose any_info is `any`.
tf::MetaGraphDef::MetaInfoDef withAny(const pb::Any& any) {
  tf::MetaGraphDef::MetaInfoDef info;
  *info.mutable_any_info() = any;
  return info;
}

// fill receives an empty model and adds what the case is about; name appears in the failure
// message.
struct Case {
  const char* name;
  std::function<void(tf::SavedModel&)> fill;
};

// Adds the first graph on demand and returns that same one afterwards, so several calls within a
// fill build up a single graph.
tf::MetaGraphDef& graph(tf::SavedModel& model) {
  return model.meta_graphs_size() > 0 ? *model.mutable_meta_graphs(0) : *model.add_meta_graphs();
}
// Unlike graph, this adds a node at each call. A case that sets several attributes on one node has
// to keep the reference.
tf::NodeDef& node(tf::SavedModel& model) { return *graph(model).mutable_graph_def()->add_node(); }
// Also starts a new node each time; the tensor is its attribute "t", and reading the map by key
// creates the entry.
tf::TensorProto& tensor(tf::SavedModel& model) { return *(*node(model).mutable_attr())["t"].mutable_tensor(); }
pb::Any& anyInfo(tf::SavedModel& model) { return *graph(model).mutable_meta_info_def()->mutable_any_info(); }

// Both printers must agree on these byte for byte. A case stands alone, since it gets a fresh
// model.
const Case kSameText[] = {
    {"empty model", [](tf::SavedModel&) {}},
    {"strings and their escapes",
     [](tf::SavedModel& m) {
       auto* info = graph(m).mutable_meta_info_def();
       // The length 17 takes the 16 characters of the literal and its terminating NUL. One more
       // NUL is appended, so the text ends in two, which a length taken from the C string would
       // lose.
       info->set_meta_graph_version(std::string("\"\\/\b\f\n\r\t\x01\x1f\x7f<>&'=", 17) + std::string(1, '\0'));
       // The tags hold UTF-8 characters of two bytes here, three bytes in the next three and four
       // bytes in the last two. Whether a character is escaped or written as it is must match the
       // library's choice.
       info->add_tags("\xc2\x80\xc2\x9f\xc2\xa0\xc2\xad\xc3\xa9\xd8\x80\xd8\x83\xd8\x84\xdb\x9d\xdc\x8f");
       info->add_tags("\xe1\x9e\xb3\xe1\x9e\xb4\xe1\x9e\xb5\xe2\x80\x8a\xe2\x80\x8b\xe2\x80\x8f\xe2\x80\x90");
       info->add_tags("\xe2\x80\xa7\xe2\x80\xa8\xe2\x80\xae\xe2\x80\xaf\xe2\x81\xa0\xe2\x81\xa4\xe2\x81\xa5");
       info->add_tags("\xe2\x81\xaa\xe2\x81\xaf\xef\xbb\xbf\xef\xbf\xb8\xef\xbf\xb9\xef\xbf\xbb\xef\xbf\xbc");
       info->add_tags("\xf3\xa0\x80\x80\xf3\xa0\x80\x81\xf3\xa0\x80\xa0\xf3\xa0\x81\xbf\xf3\xa0\x82\x80");
       info->add_tags("\xf0\x9d\x85\xb2\xf0\x9d\x85\xb3\xf0\x9d\x85\xba\xf0\x9d\x85\xbb\xf0\x9f\x98\x80");
     }},
    {"floats",
     [](tf::SavedModel& m) {
       tf::TensorProto& t = tensor(m);
       using L = std::numeric_limits<float>;
       // Repeated fields print their elements even when they are zero, so both zeros appear.
       // L::min() / 2 and 1.17549421e-38f lie below the smallest normal float, where fewer digits
       // are significant.
       for (float f : {0.0f, -0.0f, 1.0f, 0.1f, 1e8f, 1e-8f, 123456.0f, 1234567.0f, 16777216.0f, 3.14159274f,
                       L::max(), -L::max(), L::min(), L::denorm_min(), L::min() / 2, L::epsilon(), L::infinity(),
                       -L::infinity(), L::quiet_NaN(), -L::quiet_NaN(), 1.17549421e-38f, 0.3f, 2.5e-5f}) {
         t.add_float_val(f);
         t.add_scomplex_val(f);
       }
     }},
    {"doubles",
     [](tf::SavedModel& m) {
       tf::TensorProto& t = tensor(m);
       using L = std::numeric_limits<double>;
       // 9007199254740993 is 2^53 + 1, which no double holds: the literal becomes 9007199254740992
       // before it is stored. The last value is just below the smallest normal double.
       for (double d : {0.0, -0.0, 0.1, 1.0 / 3, 1e21, 1e-7, 123456789012345678.0, L::max(), L::min(),
                        L::denorm_min(), L::min() / 3, L::epsilon(), L::infinity(), -L::infinity(),
                        L::quiet_NaN(), 9007199254740993.0, 5e-324, 2.2250738585072009e-308}) {
         t.add_double_val(d);
         t.add_dcomplex_val(d);
       }
     }},
    {"integers of every width",
     [](tf::SavedModel& m) {
       // The JSON mapping writes 64-bit integers as strings and 32-bit ones as numbers, so the
       // extremes of both widths are needed.
       m.set_saved_model_schema_version(std::numeric_limits<std::int64_t>::min());
       tf::TensorProto& t = tensor(m);
       t.add_int_val(std::numeric_limits<std::int32_t>::min());
       t.add_int_val(std::numeric_limits<std::int32_t>::max());
       t.add_int64_val(std::numeric_limits<std::int64_t>::max());
       t.add_int64_val(-1);
       t.add_uint32_val(std::numeric_limits<std::uint32_t>::max());
       t.add_uint64_val(std::numeric_limits<std::uint64_t>::max());
       t.add_half_val(65535);
       t.add_bool_val(true);
       t.add_bool_val(false);
       t.set_version_number(-7);
     }},
    {"enums known and unknown",
     [](tf::SavedModel& m) {
       // A proto3 enum field keeps a number that has no name, and the mapping then prints the
       // number itself.
       tensor(m).set_dtype(static_cast<tf::DataType>(12345));
       auto& list = *(*node(m).mutable_attr())["l"].mutable_list();
       for (int v : {-3, 0, 1, 200, 101}) list.add_type(static_cast<tf::DataType>(v));
     }},
    {"bytes of every length modulo three",
     [](tf::SavedModel& m) {
       tf::TensorProto& t = tensor(m);
       // The length is given because the content starts with a NUL, where a plain C string would
       // end.
       t.set_tensor_content(std::string("\x00\xff\x10\xfe\xfb\xef", 6));
       // Lengths 0 to 4 meet each kind of base64 padding. The two bytes ff fb in reverse, fb then
       // ff, encode as +/8=, so the case also tells the standard alphabet from the URL-safe one.
       for (const char* s : {"", "\xff", "\xfb\xff", "abc", "abcd"}) t.add_string_val(s);
     }},
    {"defaults, present empty messages and oneofs",
     [](tf::SavedModel& m) {
       tf::MetaGraphDef& g = graph(m);
       // Calling mutable_ without setting a field is enough to make a message present but empty,
       // which prints differently from an absent one.
       g.mutable_saver_def();
       g.mutable_object_graph_def()->add_nodes()->mutable_variable();
       g.mutable_object_graph_def()->add_nodes()->mutable_user_object();
       auto& attrs = *node(m).mutable_attr();
       // Setting a oneof member to its default still selects it. The entry "none" below selects no
       // member, so the two must not print alike.
       attrs["i"].set_i(0);
       attrs["s"].set_s("");
       attrs["f"].set_f(0);
       attrs["b"].set_b(false);
       attrs["type"].set_type(tf::DT_INVALID);
       attrs["placeholder"].set_placeholder("x");
       attrs["shape"].mutable_shape()->set_unknown_rank(true);
       attrs["func"].mutable_func()->set_name("f");
       attrs["none"];
       auto& signature = (*g.mutable_signature_def())["s"];
       (*signature.mutable_inputs())["name"].set_name("x:0");
       (*signature.mutable_inputs())["coo"].mutable_coo_sparse();
       (*signature.mutable_inputs())["coo"].set_dtype(tf::DT_FLOAT);
       (*signature.mutable_outputs())["unset"];
     }},
    {"structured values",
     [](tf::SavedModel& m) {
       auto& function = (*graph(m).mutable_object_graph_def()->mutable_concrete_functions())["f"];
       auto* tuple = function.mutable_canonicalized_input_signature()->mutable_tuple_value();
       // Several of these values hold the default of their kind, such as 0, "" and false. They
       // must still show which member was chosen.
       tuple->add_values()->mutable_none_value();
       tuple->add_values()->set_float64_value(0);
       tuple->add_values()->set_int64_value(-3);
       tuple->add_values()->set_string_value("");
       tuple->add_values()->set_bool_value(false);
       tuple->add_values()->set_tensor_dtype_value(tf::DT_INVALID);
       tuple->add_values()->mutable_tensor_spec_value()->set_name("x");
       auto* dict = tuple->add_values()->mutable_dict_value();
       (*dict->mutable_fields())["b"].set_int64_value(1);
       (*dict->mutable_fields())["a"].mutable_list_value();
       // A pair with a key and no value.
       tuple->add_values()->mutable_named_tuple_value()->add_values()->set_key("k");
     }},
    {"maps in key order",
     [](tf::SavedModel& m) {
       tf::FunctionDef& f = *graph(m).mutable_graph_def()->mutable_library()->add_function();
       // Numeric key order is 0, 7, 100, 4000000000. Sorting as text would put 100 before 7, and
       // comparing as signed 32-bit numbers would put 4000000000 first.
       for (std::uint32_t k : {4000000000u, 7u, 0u, 100u}) (*f.mutable_resource_arg_unique_id())[k] = k / 2;
       for (std::uint32_t k : {3u, 1u}) (*(*f.mutable_arg_attr())[k].mutable_attr())["z"].set_b(true);
       // The keys include the empty string, one that begins another ("a" and "ab") and one with
       // bytes above 0x7f. Comparing bytes as signed characters would wrongly put that last one
       // near the front.
       for (const char* k : {"b", "a", "\x01", "<", "ab", "\xc3\xa9", ""}) {
         (*f.mutable_ret())[k] = k;
         (*f.mutable_attr())[k].mutable_func()->mutable_attr()->insert({"inner", tf::AttrValue()});
       }
       auto& collections = *graph(m).mutable_collection_def();
       collections["z"].mutable_int64_list()->add_value(1);
       // This Any has neither a URL nor a value.
       collections["y"].mutable_any_list()->add_value();
       (*graph(m).mutable_meta_info_def()->mutable_function_aliases())["g"] = "h";
     }},
    {"Any values of every kind",
     [](tf::SavedModel& m) {
       tf::TensorInfo info;
       info.set_name("x:0");
       anyInfo(m) = anyOf(info);
       auto* list = (*graph(m).mutable_collection_def())["any"].mutable_any_list();
       *list->add_value() = rawAny("", "");
       *list->add_value() = rawAny("type.googleapis.com/not.a.Type", "");
       *list->add_value() = rawAny("any text \"at all\"", "");
       pb::Duration duration;
       // The fraction takes 3, 6 or 9 digits: 500000000 nanos give .500, 1000 give .000001 and 10
       // give .000000010. With 0 seconds and -999999999 nanos the minus sign has to come from the
       // nanos. The two values of 315576000000 seconds are the ends of the range.
       for (auto [s, n] : {std::pair<std::int64_t, std::int32_t>{3, 500000000}, {-1, -5}, {0, -999999999},
                           {315576000000, 999999999}, {-315576000000, 0}, {0, 10}, {0, 1000}, {1, 0}}) {
         duration.set_seconds(s);
         duration.set_nanos(n);
         *list->add_value() = anyOf(duration);
       }
       pb::Timestamp time;
       // The second and third are the first and last seconds of years 1 to 9999. Second -1 with
       // 1000 nanos is 1969-12-31T23:59:59.000001Z, as nanos count forward. 951782400 is 29
       // February 2000, and 4107542399 is the last second of 28 February 2100, which is not a leap
       // year.
       for (auto [s, n] : {std::pair<std::int64_t, std::int32_t>{1000000000, 0}, {-62135596800, 0},
                           {253402300799, 999999999}, {-1, 1000}, {951782400, 1000000}, {4107542399, 1}}) {
         time.set_seconds(s);
         time.set_nanos(n);
         *list->add_value() = anyOf(time);
       }
       pb::DoubleValue d;
       d.set_value(0.1);
       pb::FloatValue f;
       f.set_value(0.1f);
       pb::Int64Value i64;
       i64.set_value(-5);
       pb::UInt64Value u64;
       // The largest 64-bit value, which would lose digits if it passed through a double.
       u64.set_value(~0ull);
       pb::Int32Value i32;
       i32.set_value(-7);
       pb::UInt32Value u32;
       u32.set_value(7);
       pb::BoolValue b;
       b.set_value(true);
       pb::StringValue s;
       s.set_value("\x01<");
       pb::BytesValue y;
       y.set_value("ab");
       // A wrapper prints as its bare value, so inside an Any it goes under a "value" key beside
       // "@type". The pointers refer to the locals above and own nothing.
       for (const pb::Message* w : std::initializer_list<const pb::Message*>{&d, &f, &i64, &u64, &i32, &u32, &b, &s, &y}) {
         *list->add_value() = anyOf(*w);
       }
       *list->add_value() = rawAny("type.googleapis.com/google.protobuf.Int32Value", std::string("\x08\x00", 2));
       // The entries go through the six kinds of Value: number, string, bool, null, struct and
       // list. "kindless" has none of them set.
       pb::Struct st;
       (*st.mutable_fields())["n"].set_number_value(1e21);
       (*st.mutable_fields())["z"].set_number_value(-0.0);
       (*st.mutable_fields())["inf"].set_number_value(INFINITY);
       (*st.mutable_fields())["s"].set_string_value("<");
       (*st.mutable_fields())["b"].set_bool_value(false);
       (*st.mutable_fields())["null"].set_null_value(pb::NULL_VALUE);
       (*st.mutable_fields())["kindless"];
       (*(*st.mutable_fields())["st"].mutable_struct_value()->mutable_fields())["x"].set_number_value(1);
       auto* values = (*st.mutable_fields())["l"].mutable_list_value();
       values->add_values()->set_number_value(0.5);
       values->add_values()->mutable_list_value();
       *list->add_value() = anyOf(st);
       // One object serves three cases, because setting a member of the oneof drops the one set
       // before.
       pb::Value v;
       v.set_string_value("");
       *list->add_value() = anyOf(v);
       v.set_null_value(pb::NULL_VALUE);
       *list->add_value() = anyOf(v);
       v.mutable_struct_value();
       *list->add_value() = anyOf(v);
       *list->add_value() = anyOf(pb::Empty());
       // An ordinary message, unlike the special types above, puts its fields directly beside
       // "@type".
       tf::VariableDef variable;
       variable.set_variable_name("w:0");
       *list->add_value() = anyOf(variable);
     }},
    {"messages of the protocol-buffer runtime's own in an Any",
     [](tf::SavedModel& m) {
       auto* list = (*graph(m).mutable_collection_def())["any"].mutable_any_list();
       // The descriptor messages are proto2, where a field records whether it was set, so an unset
       // one is distinct from one at its default.
       pb::FileOptions options;
       options.set_java_package("x");
       *list->add_value() = anyOf(options);
       pb::FieldDescriptorProto field;
       field.set_name("n");
       *list->add_value() = anyOf(field);
       pb::FileDescriptorProto file;
       // Fills the message with the schema of the SavedModel file itself, which gives a large
       // value with real nesting.
       tf::SavedModel::descriptor()->file()->CopyTo(&file);
       *list->add_value() = anyOf(file);
       // The option added below holds an Any of its own, so an Any is printed inside a message
       // that is inside an Any.
       pb::Type type;
       type.set_name("t");
       type.add_fields()->set_name("f");
       tf::TensorInfo info;
       info.set_name("x");
       *type.add_options()->mutable_value() = anyOf(info);
       *list->add_value() = anyOf(type);
     }},
};

TEST(JsonWriter, PrintsTheLibraryPrintersText) {
  for (const Case& c : kSameText) {
    tf::SavedModel model;
    c.fill(model);
    const std::string expected = libraryText(model);
    // Without a library text there is nothing to compare with. The ASSERT ends the whole test, so
    // later cases do not run.
    ASSERT_NE(expected, "error") << c.name;
    EXPECT_EQ(moduleText(model), expected) << c.name;
  }
}

// Where the library prints an Any from the value's raw bytes, the writer
// prints the mapping of the parsed value. Each case holds the text that the
// module writes for the Any (refused: SavedModelInvalid).
struct Difference {
  const char* name;
  pb::Any any;
  // The JSON object expected for the Any, without the "any_info" key before it, or the word
  // "refused".
  const char* text;
};

// Gives the bytes of a Struct with one entry. Protocol buffer messages can be joined by joining
// their bytes, so adding two results together fixes the order of the entries on the wire, which a
// map object cannot do.
std::string mapEntry(const std::string& key, const pb::Value& value) {
  return json_test::wireOf([&] {
    pb::Struct one;
    (*one.mutable_fields())[key] = value;
    return one;
  }());
}

// NodeDef.attr's entry `key` with AttrValue { i: i }.
std::string attrEntry(const std::string& key, std::int64_t i) {
  // The other fields stay empty, so the bytes hold just this entry. Joining the results for 1 and
  // 2 repeats the key, and the later value, "2", is expected.
  tf::NodeDef node;
  (*node.mutable_attr())[key].set_i(i);
  return json_test::wireOf(node);
}

pb::Value number(double n) {
  pb::Value v;
  v.set_number_value(n);
  return v;
}

const char kTensorInfoUrl[] = "type.googleapis.com/tensorflow.TensorInfo";
const char kStructUrl[] = "type.googleapis.com/google.protobuf.Struct";

// Builds the cases from hand-made wire bytes where a normal message could not hold them. In the
// oneof case the bytes set s in field 2 and then i in field 3; the later one wins. The tag f8 01
// is 248, which means field 31 as a varint, a number TensorInfo does not use. The value cut short
// is 0a 01, which announces one byte of text that does not follow.
std::vector<Difference> differences() {
  tf::TensorInfo info;
  info.set_name("x");
  pb::ListValue list;
  list.add_values()->set_bool_value(true);
  // An element with no kind set; the expected list, [true], shows nothing for it.
  list.add_values();
  pb::FieldMask mask;
  // Paths turn into lower camel case and are joined by a comma: a.b_c becomes a.bC and foo_bar
  // becomes fooBar.
  mask.add_paths("a.b_c");
  mask.add_paths("foo_bar");
  pb::Duration mixed;
  mixed.set_seconds(1);
  mixed.set_nanos(-5);
  return {
      {"map entries in wire order", rawAny(kStructUrl, mapEntry("b", number(1)) + mapEntry("a", number(2))),
       R"({"@type":"type.googleapis.com/google.protobuf.Struct","value":{"a":2,"b":1}})"},
      {"a map key twice", rawAny("type.googleapis.com/tensorflow.NodeDef", attrEntry("a", 1) + attrEntry("a", 2)),
       R"({"@type":"type.googleapis.com/tensorflow.NodeDef","name":"","op":"","input":[],"device":"",)"
       R"("attr":{"a":{"i":"2"}}})"},
      {"two members of a oneof", rawAny("type.googleapis.com/tensorflow.AttrValue", "\x12\x01s\x18\x01"),
       R"({"@type":"type.googleapis.com/tensorflow.AttrValue","i":"1"})"},
      {"a value cut short", rawAny(kTensorInfoUrl, json_test::wireOf(info).substr(0, 2)), "refused"},
      {"a value of unknown fields only", rawAny(kTensorInfoUrl, "\xf8\x01\x01"),
       R"({"@type":"type.googleapis.com/tensorflow.TensorInfo","dtype":"DT_INVALID"})"},
      {"an Any of an Any", anyOf(anyOf(info)),
       R"({"@type":"type.googleapis.com/google.protobuf.Any","value":)"
       R"({"@type":"type.googleapis.com/tensorflow.TensorInfo","dtype":"DT_INVALID","name":"x"}})"},
      {"an Any in an Any with an unknown field and its URL twice",
       rawAny("type.googleapis.com/google.protobuf.Any",
              "\x0a\x03" "abc\x28\x01" + fixtures::lengthDelimited(1, kTensorInfoUrl) +
                  fixtures::lengthDelimited(2, json_test::wireOf(info))),
       R"({"@type":"type.googleapis.com/google.protobuf.Any","value":)"
       R"({"@type":"type.googleapis.com/tensorflow.TensorInfo","dtype":"DT_INVALID","name":"x"}})"},
      {"a ListValue", anyOf(list), R"({"@type":"type.googleapis.com/google.protobuf.ListValue","value":[true]})"},
      {"a FieldMask", anyOf(mask),
       R"({"@type":"type.googleapis.com/google.protobuf.FieldMask","value":"a.bC,fooBar"})"},
      {"a Duration whose parts have opposite signs", anyOf(mixed), "refused"},
      {"an Empty with unknown fields", rawAny("type.googleapis.com/google.protobuf.Empty", "\xf8\x01\x01"),
       R"({"@type":"type.googleapis.com/google.protobuf.Empty","value":{}})"},
      {"a proto2 string that is not UTF-8",
       rawAny("type.googleapis.com/google.protobuf.FieldDescriptorProto", std::string("\x0a\x03\xff\xc3\x28", 5)),
       "refused"},
  };
}

TEST(JsonWriter, PrintsTheMappingWhereTheLibraryPrintsRawBytes) {
  for (const Difference& d : differences()) {
    const std::string module = moduleText(withAny(d.any));
    if (std::string(d.text) == "refused") {
      EXPECT_EQ(module, "refused") << d.name;
    } else {
      // The comma belongs to the check: another field follows any_info, so finding it shows that
      // the Any's text ends where expected and has nothing extra.
      EXPECT_NE(module.find(std::string("\"any_info\":") + d.text + ","), std::string::npos)
          << d.name << ": " << module;
    }
    // Each is a real difference: the library prints another text.
    const std::string library = libraryText(withAny(d.any));
    // When the library reports an error it has no text to set against the module's, so the
    // comparison is left out.
    if (library != "error") {
      EXPECT_NE(library, module) << d.name;
    }
  }
}

// Each case puts its Any in any_info, and the refusal must reach the whole message: moduleText
// gives "refused" and no partial JSON.
TEST(JsonWriter, RefusesAnyValuesItCannotMap) {
  tf::TensorInfo info;
  info.set_name("x");
  // A well-formed TensorInfo, so in the URL cases the URL alone is the reason for the refusal.
  const std::string value = json_test::wireOf(info);
  // The cases below share these two objects and change them in the order they are listed. A field
  // that a case does not set keeps its value from the case before, so moving a case can change
  // what it tests.
  pb::Duration duration;
  pb::Timestamp time;
  const struct {
    const char* name;
    pb::Any any;
  } cases[] = {
      {"no URL", rawAny("", value)},
      {"URL of another host", rawAny("example.com/tensorflow.TensorInfo", value)},
      {"URL without a host", rawAny("/tensorflow.TensorInfo", value)},
      {"URL without a slash", rawAny("tensorflow.TensorInfo", value)},
      {"URL prefix in another case", rawAny("Type.googleapis.com/tensorflow.TensorInfo", value)},
      {"URL with the prefix alone", rawAny("type.googleapis.com/", value)},
      {"URL with a path", rawAny("type.googleapis.com/x/tensorflow.TensorInfo", value)},
      {"URL with a leading dot", rawAny("type.googleapis.com/.tensorflow.TensorInfo", value)},
      {"URL with a trailing blank", rawAny("type.googleapis.com/tensorflow.TensorInfo ", value)},
      {"type not compiled in", rawAny("type.googleapis.com/not.a.compiled.Message", value)},
      {"an enumeration, not a message", rawAny("type.googleapis.com/tensorflow.DataType", value)},
      {"value not a message", rawAny(kTensorInfoUrl, "\x0a\x05x")},
      {"value with an end-group tag", rawAny(kTensorInfoUrl, "\x0c")},
      {"an Any in an Any cut short", rawAny("type.googleapis.com/google.protobuf.Any", "\x0a\x05" "ab")},
      {"an Any in an Any with an end-group tag", rawAny("type.googleapis.com/google.protobuf.Any", "\x0c")},
      {"an Any in an Any of a field number 0", rawAny("type.googleapis.com/google.protobuf.Any", "\x02\x00")},
      {"an Any in an Any whose URL is not UTF-8",
       rawAny("type.googleapis.com/google.protobuf.Any", "\x0a\x01\xff\x12\x01\x08")},
      {"Duration past its range", [&] {
         // One second more than the largest duration that the agreement cases print.
         duration.set_seconds(315576000001);
         return anyOf(duration);
       }()},
      {"Duration nanos past 10^9", [&] {
         // Puts the seconds back in range after the case above, so that the nanos are the sole
         // reason for the refusal.
         duration.set_seconds(0);
         // The largest allowed value is 999999999; one more would be a whole second.
         duration.set_nanos(1000000000);
         return anyOf(duration);
       }()},
      {"Duration of negative seconds and positive nanos", [&] {
         // Both parts are within range here; their opposite signs are what is refused.
         duration.set_seconds(-1);
         duration.set_nanos(5);
         return anyOf(duration);
       }()},
      {"Timestamp before year 1", [&] {
         // One second before -62135596800, the earliest time that the agreement cases print.
         time.set_seconds(-62135596801);
         return anyOf(time);
       }()},
      {"Timestamp after year 9999", [&] {
         // One second after 253402300799, the last second of year 9999.
         time.set_seconds(253402300800);
         return anyOf(time);
       }()},
      {"Timestamp with negative nanos", [&] {
         // Back to a valid second after the case above, so that only the nanos are wrong. They
         // count forward even for times before 1970, so a negative value has no meaning.
         time.set_seconds(0);
         time.set_nanos(-1);
         return anyOf(time);
       }()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(moduleText(withAny(c.any)), "refused") << c.name;
  }
}

}  // namespace
