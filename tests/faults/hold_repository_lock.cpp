// hold-repository-lock REPOSITORY [--shared] - another program holding the
// repository: takes its write lock (the read lock with --shared), prints
// "locked", and keeps it until it is killed, when the system releases it.
#include <Pegasus/Common/Exception.h>
#include <Pegasus/Repository/CIMRepository.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--shared") != 0))
    {
        std::fprintf(stderr, "usage: hold-repository-lock REPOSITORY [--shared]\n");
        return 2;
    }
    try
    {
        Pegasus::CIMRepository repository(argv[1]);
        if (argc == 3)
            repository.read_lock();
        else
            repository.write_lock();
        std::printf("locked\n");
        std::fflush(stdout);
        for (;;)
            pause();
    }
    catch (const Pegasus::Exception &e)
    {
        std::fprintf(stderr, "hold-repository-lock: %s\n",
                     static_cast<const char *>(e.getMessage().getCString()));
        return 1;
    }
}
