// Prints the C library's text for each error number that the black-box cases
// expect in one of teskel's error lines, as "NUMBER TEXT" lines. Built with
// teskel's own toolchain and run once by the suite through teskel's runner,
// so the texts it expects are those of the C library teskel runs on.
#include <errno.h>
#include <stdio.h>
#include <string.h>

int main()
{
    static constexpr int numbers[] = {ENOENT, EISDIR, ELOOP,  ENOSPC, EBADF,  EFBIG, EACCES,
                                      EINTR,  EMFILE, ENOMEM, EIO,    EAGAIN, EPIPE};
    for (const int number : numbers) {
        if (printf("%d %s\n", number, strerror(number)) < 0) {
            return 1;
        }
    }
    return fflush(stdout) == 0 ? 0 : 1;
}
