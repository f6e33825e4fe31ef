#include "lib/run.hpp"

namespace quillavent {

int main() { quillavent_lib::run(); }

}  // namespace quillavent

int main() { return quillavent::main(); }
