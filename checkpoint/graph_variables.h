#ifndef PELGRIN_CHECKPOINT_GRAPH_VARIABLES_H_
#define PELGRIN_CHECKPOINT_GRAPH_VARIABLES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a node lookup needs of a checkpoint's object graph (a serialized
// tensorflow::TrackableObjectGraph): the number of nodes, and for each node
// that is a variable (exactly one attribute, named exactly
// "VARIABLE_VALUE") its node number and the checkpoint key of that
// attribute. Nothing else of the graph is kept.
//
// The graph is validated exactly as TrackableObjectGraph::ParseFromArray of
// its bytes validates it, without holding the parsed graph: its wire form
// is walked node by node and each node field by field, and each field is
// handed to protobuf's own parser as the one field of a node of a graph, so
// that it is parsed at the depth that it has in the whole graph (nested
// unknown groups count against the same recursion limit); top-level fields
// other than nodes are parsed as they stand. Only the framing that decides
// where a node and its fields begin and end (a tag and a node's length) is
// read here, the way protobuf's parser reads it. So memory is the kept keys
// and node numbers plus the parse of one field at a time, and time is
// linear in the graph's length. Movable; not thread-safe while reading.
class GraphVariables {
 public:
  // No nodes.
  GraphVariables() = default;

  // Replaces what the object holds with the graph in the `size` bytes at
  // `data`. Returns false, and holds no nodes, exactly when
  // TrackableObjectGraph::ParseFromArray(data, size) would fail.
  bool read(const char* data, int size);

  // Number of nodes of the graph read.
  std::int32_t nodeCount() const { return nodeCount_; }

  // The checkpoint key of node `node` when it is a variable; nothing when it
  // is not, or names no node. The view lives as long as the object is not
  // changed.
  std::optional<std::string_view> variableKey(std::int32_t node) const;

 private:
  struct Variable {
    std::int32_t node;
    std::uint32_t keyEnd;  // end of its key in keys_
  };

  void clear();

  std::int32_t nodeCount_ = 0;
  // In node order.
  std::vector<Variable> variables_;
  std::string keys_;
};

#endif  // PELGRIN_CHECKPOINT_GRAPH_VARIABLES_H_
