#include <string>
#include <vector>

#include "calvane/run.h"
#include "support/console.h"
#include "support/run_end.h"

int main(int argc, char** argv) {
    support::setup_standard_streams();
    support::ignore_broken_pipes();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return support::finish_run([&] { return calvane::run(arguments); });
}
