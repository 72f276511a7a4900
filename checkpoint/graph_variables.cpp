#include "checkpoint/graph_variables.h"

#include <algorithm>
#include <climits>

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include "tensorflow/core/protobuf/trackable_object_graph.pb.h"

namespace {

using google::protobuf::internal::WireFormatLite;

const char kVariableValue[] = "VARIABLE_VALUE";

// Tags of the length-delimited fields whose framing the walk reads: a
// graph's nodes (field 1), and a node's children, attributes and slot
// variables (fields 1, 2, 3).
constexpr std::uint32_t kNodeTag = 10;
constexpr std::uint32_t kChildTag = 10;
constexpr std::uint32_t kAttributeTag = 18;
constexpr std::uint32_t kSlotVariableTag = 26;
// protobuf's parser refuses lengths this close to INT_MAX.
constexpr std::uint32_t kLargestLength = INT_MAX - 16;

// A tag as protobuf's parser reads it: a varint of at most five bytes, kept
// modulo 2^32. Null when it does not end within five bytes or before `end`.
const char* readTag(const char* p, const char* end, std::uint32_t* tag) {
  std::uint32_t value = 0;
  for (int i = 0; i < 5 && p < end; ++i) {
    const auto byte = static_cast<std::uint8_t>(*p++);
    value |= static_cast<std::uint32_t>(byte & 0x7f) << (7 * i);
    if (byte < 0x80) {
      *tag = value;
      return p;
    }
  }
  return nullptr;
}

// The length of a length-delimited field as protobuf's parser reads it: a
// varint of at most five bytes whose fifth byte is below 8, at most
// kLargestLength. Null otherwise, or when it does not end before `end`.
const char* readLength(const char* p, const char* end, std::uint32_t* length) {
  std::uint32_t value = 0;
  for (int i = 0; i < 5 && p < end; ++i) {
    const auto byte = static_cast<std::uint8_t>(*p++);
    if (i == 4 && byte >= 8) return nullptr;
    value |= static_cast<std::uint32_t>(byte & 0x7f) << (7 * i);
    if (byte < 0x80) {
      if (value > kLargestLength) return nullptr;
      *length = value;
      return p;
    }
  }
  return nullptr;
}

// Whether a tag ends the message it is read in: protobuf's parser stops
// there, and a message that stops before its end does not parse.
bool endsMessage(std::uint32_t tag) {
  return tag == 0 || WireFormatLite::GetTagWireType(tag) == WireFormatLite::WIRETYPE_END_GROUP;
}

// The end of the field whose tag (`tag`, read just before `p`) was read,
// for a field that protobuf's parser accepts; null when it does not end
// before `end`. Length-delimited fields of `framed` tags are measured as
// protobuf measures them; every other field with protobuf's own skipping,
// which accepts at least what its parser accepts and measures those fields
// alike.
const char* fieldEnd(std::uint32_t tag, bool framed, const char* p, const char* end) {
  if (framed) {
    std::uint32_t length = 0;
    p = readLength(p, end, &length);
    return p == nullptr || length > static_cast<std::size_t>(end - p) ? nullptr : p + length;
  }
  google::protobuf::io::CodedInputStream input(reinterpret_cast<const std::uint8_t*>(p), static_cast<int>(end - p));
  if (!WireFormatLite::SkipField(&input, tag)) return nullptr;
  return p + input.CurrentPosition();
}

// Walks one graph, handing each field to protobuf's parser.
class GraphWalker {
 public:
  // Walks the graph in [data, end); for each node calls `onNode` with
  // whether it is a variable and, if so, its checkpoint key. False when the
  // graph does not parse.
  template <class OnNode>
  bool walk(const char* data, const char* end, OnNode&& onNode) {
    for (const char* p = data; p < end;) {
      const char* const field = p;
      std::uint32_t tag = 0;
      if ((p = readTag(p, end, &tag)) == nullptr || endsMessage(tag)) return false;
      if (tag == kNodeTag) {
        std::uint32_t length = 0;
        if ((p = readLength(p, end, &length)) == nullptr || length > static_cast<std::size_t>(end - p)) return false;
        if (!walkNode(p, p + length)) return false;
        onNode(attributes_ == 1 && firstIsVariableValue_, firstKey_);
        p += length;
      } else {
        // Any other field of the graph, parsed as it stands: a graph that
        // holds nothing but it.
        if ((p = fieldEnd(tag, false, p, end)) == nullptr) return false;
        if (!scratch_.ParseFromArray(field, static_cast<int>(p - field))) return false;
      }
    }
    return true;
  }

 private:
  // Walks the fields of one node in [p, end).
  bool walkNode(const char* p, const char* end) {
    attributes_ = 0;
    firstIsVariableValue_ = false;
    firstKey_.clear();
    while (p < end) {
      const char* const field = p;
      std::uint32_t tag = 0;
      if ((p = readTag(p, end, &tag)) == nullptr || endsMessage(tag)) return false;
      const bool framed = tag == kChildTag || tag == kAttributeTag || tag == kSlotVariableTag;
      if ((p = fieldEnd(tag, framed, p, end)) == nullptr) return false;
      if (!parseAsNodeField(field, static_cast<std::size_t>(p - field))) return false;
      const auto& node = scratch_.nodes(0);
      if (attributes_ == 0 && node.attributes_size() > 0) {
        firstIsVariableValue_ = node.attributes(0).name() == kVariableValue;
        firstKey_ = node.attributes(0).checkpoint_key();
      }
      attributes_ += node.attributes_size();
    }
    return true;
  }

  // Parses the `size` bytes at `field` as the one field of a graph's one
  // node: a node tag and length, then the field, so that protobuf parses it
  // at its own depth.
  bool parseAsNodeField(const char* field, std::size_t size) {
    wrapped_.assign(1, static_cast<char>(kNodeTag));
    std::size_t rest = size;
    for (; rest >= 0x80; rest >>= 7) wrapped_ += static_cast<char>((rest & 0x7f) | 0x80);
    wrapped_ += static_cast<char>(rest);
    wrapped_.append(field, size);
    return wrapped_.size() <= static_cast<std::size_t>(INT_MAX) &&
           scratch_.ParseFromArray(wrapped_.data(), static_cast<int>(wrapped_.size()));
  }

  // Parsed one field at a time; its storage is reused.
  tensorflow::TrackableObjectGraph scratch_;
  std::string wrapped_;
  // Of the node being walked.
  int attributes_ = 0;
  bool firstIsVariableValue_ = false;
  std::string firstKey_;
};

}  // namespace

void GraphVariables::clear() {
  nodeCount_ = 0;
  variables_.clear();
  keys_.clear();
}

bool GraphVariables::read(const char* data, int size) {
  clear();
  if (size < 0) return false;
  GraphWalker walker;
  const bool parsed = walker.walk(data, data + size, [this](bool isVariable, const std::string& key) {
    if (isVariable) {
      keys_ += key;
      variables_.push_back(Variable{nodeCount_, static_cast<std::uint32_t>(keys_.size())});
    }
    ++nodeCount_;
  });
  if (!parsed) clear();
  return parsed;
}

std::optional<std::string_view> GraphVariables::variableKey(std::int32_t node) const {
  const auto found = std::lower_bound(variables_.begin(), variables_.end(), node,
                                      [](const Variable& variable, std::int32_t n) { return variable.node < n; });
  if (found == variables_.end() || found->node != node) return std::nullopt;
  const std::uint32_t start = found == variables_.begin() ? 0 : (found - 1)->keyEnd;
  return std::string_view(keys_).substr(start, found->keyEnd - start);
}
