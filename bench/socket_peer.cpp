// The second start's peer in app_bench: connects to the Unix socket argv[1], writes two
// bytes, ends its side and reads two bytes; exit status 0 when both came.
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int main(int argc, char** argv) {
  sockaddr_un a{};
  if (argc != 2 || strlen(argv[1]) >= sizeof a.sun_path) return 2;
  a.sun_family = AF_UNIX;
  strcpy(a.sun_path, argv[1]);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 1;
  if (write(fd, "hi", 2) != 2) return 1;
  shutdown(fd, SHUT_WR);
  char buf[2];
  for (size_t got = 0; got < 2;) {
    const ssize_t n = read(fd, buf + got, 2 - got);
    if (n <= 0) return 1;
    got += size_t(n);
  }
  return 0;
}
