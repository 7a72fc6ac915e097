// Entry point: builds the platform (Linux host or simulated PC) and runs the program once.
#include <cstdio>

int main() {
  std::puts("spt: not yet assembled");
  return 0;
}
