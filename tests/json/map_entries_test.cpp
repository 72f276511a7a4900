// Map fields: read in place through the generated classes where the schema
// has them, through reflection otherwise, in key order either way.
#include <memory>
#include <set>
#include <string>

#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/struct.pb.h>
#include <gtest/gtest.h>

#include "gateway/json/map_entries.h"
#include "tensorflow/core/protobuf/saved_model.pb.h"
#include "tests/json/json_support.h"

namespace {

namespace pb = google::protobuf;

void collectMapFields(const pb::Descriptor* type, std::set<const pb::FieldDescriptor*>& maps) {
  for (int i = 0; i < type->field_count(); ++i) {
    if (type->field(i)->is_map()) maps.insert(type->field(i));
  }
  for (int i = 0; i < type->nested_type_count(); ++i) collectMapFields(type->nested_type(i), maps);
}

void collectFiles(const pb::FileDescriptor* file, std::set<const pb::FileDescriptor*>& files) {
  if (!files.insert(file).second) return;
  for (int i = 0; i < file->dependency_count(); ++i) collectFiles(file->dependency(i), files);
}

// A schema change that adds a map field must add it to the table, or the
// field is read through reflection's copy of every entry.
TEST(MapEntries, EveryMapOfTheSchemaIsReadInPlace) {
  std::set<const pb::FileDescriptor*> files;
  collectFiles(tensorflow::SavedModel::descriptor()->file(), files);
  std::set<const pb::FieldDescriptor*> maps;
  for (const pb::FileDescriptor* file : files) {
    for (int i = 0; i < file->message_type_count(); ++i) collectMapFields(file->message_type(i), maps);
  }
  collectMapFields(pb::Struct::descriptor(), maps);
  EXPECT_GE(maps.size(), 17u);
  for (const pb::FieldDescriptor* field : maps) EXPECT_TRUE(pelgrin_json::readInPlace(field)) << field->full_name();
}

tensorflow::SavedModel modelWithMaps() {
  tensorflow::SavedModel model;
  tensorflow::MetaGraphDef& graph = *model.add_meta_graphs();
  for (const char* key : {"b", "a", "c"}) (*graph.mutable_collection_def())[key].mutable_node_list()->add_value(key);
  tensorflow::FunctionDef& function = *graph.mutable_graph_def()->mutable_library()->add_function();
  for (std::uint32_t key : {9u, 4000000000u, 0u}) {
    (*function.mutable_resource_arg_unique_id())[key] = key + 1;
    (*(*function.mutable_arg_attr())[key].mutable_attr())["x"].set_f(0.5f);
  }
  (*function.mutable_ret())["z"] = "y";
  (*function.mutable_ret())["\x01"] = "<";
  pb::Struct object;
  (*object.mutable_fields())["k"].set_number_value(2);
  (*object.mutable_fields())["j"].set_bool_value(true);
  *graph.mutable_meta_info_def()->mutable_any_info() = json_test::anyOf(object);
  return model;
}

// A dynamic message is no instance of a generated class: every map is
// read through reflection, and the text is the same.
TEST(MapEntries, MessagesOfNoGeneratedClassPrintTheSameText) {
  const tensorflow::SavedModel model = modelWithMaps();
  pb::DynamicMessageFactory factory;
  const std::unique_ptr<pb::Message> dynamic(factory.GetPrototype(tensorflow::SavedModel::descriptor())->New());
  ASSERT_TRUE(dynamic->ParseFromString(json_test::wireOf(model)));
  ASSERT_EQ(dynamic_cast<tensorflow::SavedModel*>(dynamic.get()), nullptr);
  const std::string text = json_test::moduleText(model);
  EXPECT_EQ(json_test::moduleText(*dynamic), text);
  EXPECT_EQ(json_test::libraryText(model), text);
  EXPECT_NE(text.find(R"("resource_arg_unique_id":{"0":1,"9":10,"4000000000":4000000001})"), std::string::npos)
      << text;
}

}  // namespace
