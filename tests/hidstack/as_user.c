/* Runs a program as an unprivileged user, for the guest of the HID stack test, where busybox has
 * no setpriv and no passwd file: gives up root (supplementary groups, group, user) for the given
 * uid, which also serves as the gid, makes sure root cannot be taken back, then executes the
 * program with its arguments.
 *
 * usage: as_user UID PROGRAM [ARGUMENTS...]
 * Exit status: the program's, or 126 when root could not be given up or the program not run.
 *
 * Static, C only: it runs in an initramfs that holds nothing else of its kind. */

#define _GNU_SOURCE
#include <errno.h>
#include <grp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: as_user UID PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  char* end = NULL;
  const long uid = strtol(argv[1], &end, 10);
  if (*argv[1] == 0 || *end != 0 || uid <= 0 || uid > 65534) {
    fprintf(stderr, "as_user: not an unprivileged uid: %s\n", argv[1]);
    return 2;
  }
  if (setgroups(0, NULL) != 0 || setresgid((gid_t)uid, (gid_t)uid, (gid_t)uid) != 0 ||
      setresuid((uid_t)uid, (uid_t)uid, (uid_t)uid) != 0) {
    fprintf(stderr, "as_user: cannot become uid %ld: %s\n", uid, strerror(errno));
    return 126;
  }
  if (setuid(0) == 0 || geteuid() != (uid_t)uid) {
    fprintf(stderr, "as_user: root could be taken back\n");
    return 126;
  }
  execv(argv[2], argv + 2);
  fprintf(stderr, "as_user: cannot run %s: %s\n", argv[2], strerror(errno));
  return 126;
}
