/* The floor of the CPU comparison: the least a disk-space report can do. One statvfs of the
   root, one 2 KB screen written to standard output, nothing else; linked statically. */
#include <string.h>
#include <sys/statvfs.h>
#include <unistd.h>

int main(void) {
  static char screen[2048];
  struct statvfs figures;
  if (statvfs("/", &figures) != 0) return 1;
  memset(screen, ' ', sizeof screen);
  return write(1, screen, sizeof screen) == (ssize_t)sizeof screen ? 0 : 1;
}
