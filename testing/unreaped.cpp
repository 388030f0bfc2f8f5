// Runs a command as the one that takes the status of every process orphaned
// below it (a child subreaper), and takes none but the command's own until
// the command ends: what a process below leaves of its children, ended or
// not, stays as it was left, as on a machine whose first process takes its
// time to take statuses. A check run under it sees that every time, not
// only when the machine is slow. Then it takes every status left and ends
// as the command did.
//   unreaped COMMAND [ARGUMENT...]
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <initializer_list>

namespace {

pid_t g_command = 0;

// A signal to end the run goes on to the command, which ends what it started.
extern "C" void PassOn(int signal) { ::kill(g_command, signal); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: unreaped COMMAND [ARGUMENT...]\n");
    return 2;
  }
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
    std::perror("unreaped: cannot take the orphans' statuses");
    return 2;
  }
  const pid_t command = ::fork();
  g_command = command;
  if (command < 0) {
    std::perror("unreaped: cannot start the command");
    return 2;
  }
  if (command == 0) {
    ::execvp(argv[1], argv + 1);
    std::fprintf(stderr, "unreaped: cannot run %s\n", argv[1]);
    ::_exit(127);
  }
  struct sigaction passOn {};
  passOn.sa_handler = PassOn;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &passOn, nullptr);
  int status = 0;
  while (::waitpid(command, &status, 0) < 0) {
    if (errno != EINTR) return 2;
  }
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {}
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
