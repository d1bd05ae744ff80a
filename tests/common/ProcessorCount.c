/* Preloaded into test programs to make them run as on a machine with another
 * number of hardware threads: std::thread::hardware_concurrency asks glibc's
 * get_nprocs, which this library answers with PELOR_TEST_PROCESSORS (1 when
 * unset or not a positive number). The job pool sizes itself from that
 * count, so chunking, worker limits and determinism are checked at counts the
 * machine running the tests does not have. */
#include <stdlib.h>
#include <sys/sysinfo.h>

static int reportedProcessors(void)
{
    const char* text = getenv("PELOR_TEST_PROCESSORS");
    long n = text ? strtol(text, NULL, 10) : 0;
    return n > 0 && n < 4096 ? (int)n : 1;
}

int get_nprocs(void)
{
    return reportedProcessors();
}

int get_nprocs_conf(void)
{
    return reportedProcessors();
}
