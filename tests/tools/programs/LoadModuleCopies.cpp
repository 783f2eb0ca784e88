// Loads copies of a shared module into this one process, each from a path of its own, as
// a host holding several plug-ins (or a plug-in scanner) opens modules: glibc loads a file
// again under another path, with a TLS block of its own. Prints one line a copy and exits
// 0 when every copy loaded, 1 at the first that did not (with the loader's reason).
//
// usage: load_module_copies <module.so> <copies>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

int main (int argc, char** argv)
{
    namespace fs = std::filesystem;

    if (argc != 3 || std::atoi (argv[2]) < 1)
    {
        std::fprintf (stderr, "usage: %s <module.so> <copies>\n", argv[0]);
        return 2;
    }

    const fs::path module = argv[1];
    const int copies = std::atoi (argv[2]);

    char folderTemplate[] = "/tmp/module-copies-XXXXXX";
    if (mkdtemp (folderTemplate) == nullptr)
    {
        std::perror ("mkdtemp");
        return 2;
    }
    const fs::path folder = folderTemplate;

    int result = 0;
    for (int i = 1; i <= copies && result == 0; ++i)
    {
        const auto copy = folder / ("copy" + std::to_string (i) + ".so");
        std::error_code error;
        if (! fs::copy_file (module, copy, error))
        {
            std::fprintf (stderr, "cannot copy %s: %s\n", module.c_str(), error.message().c_str());
            result = 2;
            break;
        }

        // As JUCE's hosting opens a module. The copies stay loaded until the process ends.
        if (dlopen (copy.c_str(), RTLD_LOCAL | RTLD_NOW) != nullptr)
        {
            std::printf ("copy %d loaded\n", i);
        }
        else
        {
            std::printf ("copy %d failed: %s\n", i, dlerror());
            result = 1;
        }
    }

    std::fflush (stdout);
    std::error_code ignored;
    fs::remove_all (folder, ignored);
    return result;
}
