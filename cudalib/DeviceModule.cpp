/*
 * Finds, opens and validates the GPU back-end module once per process, then exposes its table and
 * load state. load() picks the file, open() calls dlopen, and adopt() calls the entry point and
 * accepts the table only when both the library version string and the table key match; a rejected
 * handle is closed. module() keeps the single outcome, success or failure, behind a function-local
 * static, and the three public functions all read through it.
 */
#include "cudalib/DeviceModule.h"

#include "cudalib/DeviceTable.h"
#include "cudalib/Exceptions.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace cudalib {

namespace {

// Outcome of one load: table is set only together with state.loaded, and stays null whenever
// state.failure gives the reason.
struct Module {
    DeviceModuleState state;
    const device::DeviceTable* table = nullptr;
};

std::string dlerrorText() {
    // dlerror returns null when no error is pending, hence the fallback text.
    const char* e = dlerror();
    return e != nullptr ? e : "unknown reason";
}

bool isFile(const std::string& path) {
    std::error_code ignored;
    // The error_code overload keeps an unreadable path from throwing; such a path counts as
    // absent.
    return std::filesystem::exists(path, ignored);
}

// The folder of the object holding this code: the shared library, or the program
// when it links the static one (whose link map has no name).
std::string ownFolder() {
    Dl_info info;
    link_map* map = nullptr;
    // RTLD_DL_LINKMAP returns the link map of the object that contains deviceModule's code;
    // failure gives an empty folder, which skips the library-folder step of the search.
    if (dladdr1(reinterpret_cast<void*>(&deviceModule), &info, reinterpret_cast<void**>(&map),
                RTLD_DL_LINKMAP) == 0)
        return "";
    std::error_code e;
    std::filesystem::path object = map != nullptr && map->l_name != nullptr && map->l_name[0] != '\0'
                                       ? std::filesystem::path(map->l_name)
                                       : std::filesystem::read_symlink("/proc/self/exe", e);
    // read_symlink reports failure through e, which, like an empty path, gives no folder.
    if (e || object.empty()) return "";
    return object.parent_path().string();
}

std::string hex(std::uint64_t v) {
    std::ostringstream s;
    s << std::hex << v;
    return s.str();
}

// Takes the table from a loaded module, or says why it cannot be used.
Module adopt(void* handle, const std::string& path) {
    Module m;
    m.state.path = path;
    // A missing symbol and a null return from the entry point both mean the file is not a back
    // end.
    const auto entry = reinterpret_cast<VexaSparseDeviceModuleEntry>(dlsym(handle, "vexaSparseDeviceModule"));
    const VexaSparseDeviceModuleInfo* info = entry != nullptr ? entry() : nullptr;
    if (info == nullptr) {
        m.state.failure =
            path + " is not a GPU back end of VexaSparse: it has no vexaSparseDeviceModule entry point";
    } else if (std::string(info->libraryVersion) != VEXASPARSE_VERSION_STRING ||
               info->tableKey != device::tableKey) {
        // The version string catches other releases, and the table key catches builds whose
        // function list or struct sizes differ, so the table is never called through another
        // layout.
        m.state.failure =
            "the GPU back end " + path + " was built for another version of the library (VexaSparse " +
            info->libraryVersion + ", device table " + hex(info->tableKey) + "; this library: VexaSparse " +
            VEXASPARSE_VERSION_STRING + ", device table " + hex(device::tableKey) +
            "); install the libvexasparse_cuda.so built with this library";
    } else {
        m.table = info->table;
        m.state.backEnd = info->backEnd;
        m.state.loaded = true;
        return m;
    }
    // A refused module is closed at once; its state keeps the path for the message.
    dlclose(handle);
    return m;
}

Module open(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        Module m;
        m.state.path = path;
        m.state.failure = "the GPU back end " + path + " could not be loaded: " + dlerrorText();
        return m;
    }
    return adopt(handle, path);
}

Module load() {
    const std::string file = deviceModuleFile;
    const std::string variable = deviceModuleVariable;
    if (const char* named = std::getenv(deviceModuleVariable); named != nullptr && named[0] != '\0') {
        // Existence is checked first so that a missing path gets its own message rather than the
        // loader's.
        if (isFile(named)) return open(named);
        Module m;
        m.state.path = named;
        m.state.failure =
            "the GPU back end is not installed: " + variable + " names " + named + ", which does not exist";
        return m;
    }
    const std::string folder = ownFolder();
    if (!folder.empty() && isFile(folder + "/" + file)) return open(folder + "/" + file);
    // Clears any pending error so the text read after a failed dlopen belongs to that call.
    dlerror();
    // The bare file name lets the loader apply its own search path.
    void* handle = dlopen(deviceModuleFile, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        Module m;
        m.state.path = file;
        const std::string error = dlerrorText();
        // The loader names the file it could not find: the module, or one it needs.
        if (error.rfind(file + ":", 0) == 0 && error.find("No such file") != std::string::npos)
            m.state.failure = "the GPU back end is not installed: " + file + " is neither in " +
                              (folder.empty() ? std::string("the library's folder") : folder) +
                              " nor on the library search path; " + variable +
                              " can name it with its full path";
        else
            m.state.failure = "the GPU back end " + file + " could not be loaded: " + error;
        return m;
    }
    link_map* map = nullptr;
    // The link map gives the path the loader actually resolved, so the state names the real file
    // rather than the bare name.
    const bool named = dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr;
    return adopt(handle, named ? std::string(map->l_name) : file);
}

// Loaded once, by the first thread to ask; never unloaded nor destroyed, since
// destructors of other static objects may still release device resources.
const Module& module() {
    // Static initialisation runs the lambda once even when threads race, and would run it again
    // after a throw; catching instead turns any exception into a remembered failure.
    static const Module* const m = [] {
        try {
            return new Module(load());
        } catch (const std::exception& e) {
            auto* failed = new Module;
            failed->state.failure = std::string("the GPU back end could not be loaded: ") + e.what();
            return failed;
        }
    }();
    return *m;
}

} // namespace

const device::DeviceTable* deviceTable() {
    return module().table;
}

const DeviceModuleState& deviceModule() {
    return module().state;
}

void requireDeviceModule() {
    const Module& m = module();
    // Raises with ErrorModuleNotLoaded, the status the forwarding functions answer without a
    // module, and the remembered reason as text.
    if (m.table == nullptr) throw CudaRuntimeException(device::ErrorModuleNotLoaded, m.state.failure);
}

} // namespace cudalib
