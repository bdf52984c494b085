// torva-cli: the headless front end. Reads commands from standard input and prints the
// display lines of every window to standard output.
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--version") {
      std::cout << "torva-cli 0.1.0\n";
      return 0;
    }
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "/quit" || line == "/exit") break;
    std::cout << "-" << line << "\n";
  }
  return 0;
}
