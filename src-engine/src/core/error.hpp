#pragma once
#include <stdexcept>
#include <string>

namespace qv {

// The one exception type of the engine. Its message is the text the user or the
// caller sees; the wasm binding turns it into a JavaScript Error with that message.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace qv
