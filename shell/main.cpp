// The game's entry point.
#include <string>
#include <vector>

#include "shell/program.hpp"

int main(int argc, char** argv) {
    return ntk::app::main(std::vector<std::string>(argv + 1, argv + argc));
}
