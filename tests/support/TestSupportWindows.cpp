// The Windows side of the test support: scratch folders, the working
// directory and running a program with its console captured, through the
// Win32 interface. Under wine, where a drive cannot be defined from inside a
// program, the drive a program runs on is made as a link in the prefix's
// list of drives.

#include "TestSupport.h"

#include <windows.h>
#include <direct.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

// A test process that crashes under wine loses what its standard output had
// buffered, and ctest then shows a failure of a few hundredths of a second
// with no output at all, which tells nothing of the cause. The filter writes
// what was buffered and names the exception and where it was raised.
LONG WINAPI tellUnhandledException(EXCEPTION_POINTERS* info) {
    std::fflush(stdout);
    std::fprintf(stderr, "test process ended by exception 0x%08lx at %p\n",
                 static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
                 info->ExceptionRecord->ExceptionAddress);
    std::fflush(stderr);
    return EXCEPTION_CONTINUE_SEARCH;
}

struct UnhandledExceptionsTold {
    UnhandledExceptionsTold() { SetUnhandledExceptionFilter(tellUnhandledException); }
} unhandledExceptionsTold;

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": error " + std::to_string(GetLastError()) + ", errno " + std::to_string(errno));
}

bool isFolder(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Folders that were the root of a drive under wine, kept until the prefix
// goes. wine knows a drive's root by its device and inode number and keeps
// what it learnt of every drive for up to a second: a root removed while
// another test process still holds that knowledge frees an inode the
// system may give at once to a new folder of that process, which wine then
// names as the root of a drive that no longer shows it ("W:\" for
// "W:\game").
std::vector<std::string>& foldersThatWereDriveRoots() {
    static std::vector<std::string> folders;
    return folders;
}

// Asked of every folder a scratch folder's removal meets, in a destructor:
// it never throws, and costs nothing where no drive was made.
bool wasDriveRoot(const std::string& path) {
    if (foldersThatWereDriveRoots().empty()) return false;
    char full[MAX_PATH];
    DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full) return false;
    for (const std::string& root : foldersThatWereDriveRoots()) {
        if (_stricmp(root.c_str(), full) == 0) return true;
    }
    return false;
}

void removeTree(const std::string& path) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = entry.cFileName;
            if (name == "." || name == "..") continue;
            std::string inside = path + "\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                removeTree(inside);
            } else {
                SetFileAttributesA(inside.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(inside.c_str());
            }
        } while (FindNextFileA(search, &entry));
        FindClose(search);
    }
    if (!wasDriveRoot(path)) RemoveDirectoryA(path.c_str());
}

std::string fullPath(const std::string& path) {
    char buffer[MAX_PATH];
    DWORD length = GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
    if (length == 0 || length >= sizeof buffer) fail("full path of " + path);
    return std::string(buffer, length);
}

// One argument of a command line, quoted so that the C library's splitting
// gives it back unchanged.
std::string quoted(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

std::string commandLine(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& w : words) line += (line.empty() ? "" : " ") + quoted(w);
    return line;
}

// Starts `program`, with standard output going to `output` when that is
// given (the handle is closed here); the process, for waitFor.
HANDLE startProcess(const std::string& program, const std::vector<std::string>& arguments, const char* cwd,
                 HANDLE output, HANDLE errors = nullptr) {
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE nothing = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING,
                                 0, nullptr);
    STARTUPINFOA start = {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = nothing;
    start.hStdOutput = output ? output : GetStdHandle(STD_OUTPUT_HANDLE);
    start.hStdError = errors ? errors : GetStdHandle(STD_ERROR_HANDLE);
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::string line = commandLine(words);
    std::vector<char> writable(line.begin(), line.end());
    writable.push_back('\0');
    PROCESS_INFORMATION process;
    std::fflush(nullptr);
    // wine now and then refuses to start a program with an internal error
    // when many start at once; a second try starts it.
    constexpr int kTries = 5;
    BOOL started = FALSE;
    for (int attempt = 0; attempt < kTries && !started; ++attempt) {
        if (attempt > 0) Sleep(50);
        started = CreateProcessA(program.c_str(), writable.data(), nullptr, nullptr, TRUE, 0, nullptr, cwd, &start,
                                 &process);
        if (!started && GetLastError() != ERROR_INTERNAL_ERROR) break;
    }
    if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
    if (!started) fail("start " + program);
    CloseHandle(process.hThread);
    if (output) CloseHandle(output);
    if (errors) CloseHandle(errors);
    return process.hProcess;
}

DWORD waitFor(HANDLE process) {
    WaitForSingleObject(process, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process, &status);
    CloseHandle(process);
    return status;
}

// wine's own services, present only when running under it.
using UnixNameOf = char*(__cdecl*)(const WCHAR*);
using DosNameOf = WCHAR*(__cdecl*)(const char*);

bool underWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

std::wstring wide(const std::string& text) {
    int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &out[0], length);
    out.resize(static_cast<std::size_t>(length - 1));
    return out;
}

std::string narrow(const WCHAR* text) {
    int length = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, &out[0], length, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(length - 1));
    return out;
}

std::string unixNameOf(const std::string& path) {
    auto convert = reinterpret_cast<UnixNameOf>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!convert) fail("wine_get_unix_file_name");
    char* name = convert(wide(path).c_str());
    if (!name) fail("unix name of " + path);
    std::string out = name;
    HeapFree(GetProcessHeap(), 0, name);
    return out;
}

std::string dosNameOf(const std::string& unixPath) {
    auto convert = reinterpret_cast<DosNameOf>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_dos_file_name")));
    if (!convert) fail("wine_get_dos_file_name");
    WCHAR* name = convert(unixPath.c_str());
    if (!name) fail("windows name of " + unixPath);
    std::string out = narrow(name);
    HeapFree(GetProcessHeap(), 0, name);
    return out;
}

// A Linux tool run from inside wine; true when it ended with status 0. wine
// hands back no process to wait for, so a shell around the tool leaves the
// status in a file, moved into place only once complete.
bool runUnixTool(const std::string& tool, const std::vector<std::string>& arguments) {
    char base[MAX_PATH];
    DWORD length = GetTempPathA(sizeof base, base);
    if (length == 0 || length >= sizeof base) fail("GetTempPath");
    static unsigned serial = 0;
    const std::string statusFile =
        std::string(base) + "drask-tool-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
    const std::string script = "s=$1; shift; \"$@\"; echo $? > \"$s.part\" && mv \"$s.part\" \"$s\"";
    std::vector<std::string> words{"-c", script, "sh", unixNameOf(statusFile), tool};
    words.insert(words.end(), arguments.begin(), arguments.end());
    CloseHandle(startProcess(dosNameOf("/bin/sh"), words, nullptr, nullptr));
    constexpr int kPolls = 2000;  // 20 seconds
    for (int poll = 0; poll < kPolls; ++poll) {
        if (FILE* f = std::fopen(statusFile.c_str(), "r")) {
            int status = -1;
            bool read = std::fscanf(f, "%d", &status) == 1;
            std::fclose(f);
            DeleteFileA(statusFile.c_str());
            return read && status == 0;
        }
        Sleep(10);
    }
    fail(tool + " did not finish");
}

// A drive letter whose root is a given folder, for the object's life: what
// subst does. Natively the drive is defined for this session; under wine it
// is a link in the prefix's dosdevices folder, which every process of the
// prefix sees at once (a link made with a name already taken fails, so
// test processes running side by side never share a letter, and one that
// finds every letter taken waits for one to come free).
class DriveOfItsOwn {
public:
    explicit DriveOfItsOwn(const std::string& folder) : folder_(fullPath(folder)) {
        constexpr int kRounds = 300;  // 30 seconds
        for (int round = 0; round < kRounds && !letter_; ++round) {
            if (round > 0) Sleep(100);
            underWine() ? linkUnderWine() : defineNatively();
        }
        if (!letter_) fail("no free drive letter for " + folder);
        if (!isFolder(root())) fail("drive " + root() + " does not show " + folder);
    }
    ~DriveOfItsOwn() {
        try {
            if (!wineLink_.empty()) {
                runUnixTool("/bin/rm", {"-f", wineLink_});
            } else if (letter_) {
                const std::string drive = std::string(1, letter_) + ":";
                DefineDosDeviceA(DDD_REMOVE_DEFINITION, drive.c_str(), nullptr);
            }
        } catch (const std::exception&) {
            // A link left behind goes with the prefix of the test run.
        }
    }
    DriveOfItsOwn(const DriveOfItsOwn&) = delete;
    DriveOfItsOwn& operator=(const DriveOfItsOwn&) = delete;

    const std::string& folder() const { return folder_; }
    std::string root() const { return std::string(1, letter_) + ":\\"; }

private:
    void linkUnderWine() {
        const char* prefix = std::getenv("WINEPREFIX");
        if (!prefix || !*prefix) fail("WINEPREFIX must be set for drive letters under wine");
        const std::string unixTarget = unixNameOf(folder_);
        for (char letter = 'y'; letter >= 'd'; --letter) {
            std::string link = std::string(prefix) + "/dosdevices/" + letter + ":";
            if (runUnixTool("/bin/ln", {"-s", "-T", unixTarget, link})) {
                wineLink_ = link;
                letter_ = letter;
                foldersThatWereDriveRoots().push_back(folder_);
                awaitTheDriveSeen();
                return;
            }
        }
    }
    // Until wine next learns the drives, this process may still take the
    // letter for what it was before, or for no drive, and name the folder's
    // files from another drive: the same file by two names within one test.
    void awaitTheDriveSeen() {
        const std::string seen = "\\\\?\\" + root();
        constexpr int kPolls = 150;  // 3 seconds: wine learns them anew each second
        for (int poll = 0; poll < kPolls; ++poll) {
            if (_stricmp(finalPathOf(root()).c_str(), seen.c_str()) == 0) return;
            Sleep(20);
        }
        const std::string seenAs = finalPathOf(root());
        runUnixTool("/bin/rm", {"-f", wineLink_});
        fail("drive " + root() + " is not seen as the root of " + folder_ + " but as " + seenAs);
    }
    static std::string finalPathOf(const std::string& path) {
        HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return "";
        char buffer[MAX_PATH];
        DWORD length = GetFinalPathNameByHandleA(handle, buffer, sizeof buffer, VOLUME_NAME_DOS);
        CloseHandle(handle);
        return length > 0 && length < sizeof buffer ? std::string(buffer, length) : "";
    }
    void defineNatively() {
        DWORD taken = GetLogicalDrives();
        for (char letter = 'Y'; letter >= 'D'; --letter) {
            if (taken & (1u << (letter - 'A'))) continue;
            const std::string drive = std::string(1, letter) + ":";
            if (DefineDosDeviceA(0, drive.c_str(), folder_.c_str())) {
                letter_ = letter;
                return;
            }
        }
    }

    std::string folder_;
    char letter_ = 0;
    std::string wineLink_;
};

// The drive for a folder. Making one costs two programs under wine, and
// tests run the same folder many times over, so the newest drive nobody
// holds any longer is kept for the next request of its folder.
std::shared_ptr<DriveOfItsOwn> driveFor(const std::string& folder) {
    static std::shared_ptr<DriveOfItsOwn> kept;
    const std::string target = fullPath(folder);
    if (kept && kept->folder() == target) return kept;
    if (kept && kept.use_count() == 1) kept.reset();
    auto drive = std::make_shared<DriveOfItsOwn>(target);
    kept = drive;
    return drive;
}

}  // namespace

// No other user is ever taken on here: every folder is the owner's.
TempDir::TempDir(Reach) {
    char base[MAX_PATH];
    DWORD length = GetTempPathA(sizeof base, base);
    if (length == 0 || length >= sizeof base) fail("GetTempPath");
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string candidate = std::string(base) + "drask-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                                std::to_string(++serial);
        if (_mkdir(candidate.c_str()) == 0) {
            path_ = candidate;
            return;
        }
        if (errno != EEXIST) fail("mkdir " + candidate);
    }
    fail("no fresh scratch folder");
}

TempDir::~TempDir() { removeTree(path_); }

WorkingDirectory::WorkingDirectory(const std::string& path) {
    char buffer[MAX_PATH];
    if (!_getcwd(buffer, sizeof buffer)) fail("getcwd");
    previous_ = buffer;
    auto drive = driveFor(path);
    if (_chdir(drive->root().c_str()) != 0) fail("chdir " + path);
    drive_ = drive;
}

WorkingDirectory::~WorkingDirectory() {
    if (_chdir(previous_.c_str()) != 0) std::perror("chdir back");
}

bool fileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void makeDirectory(const std::string& path) {
    if (_mkdir(path.c_str()) != 0) fail("mkdir " + path);
}

void makeSymlink(const std::string&, const std::string& link) {
    throw std::runtime_error("symbolic links are not made on this platform: " + link);
}

namespace {

// Runs `program` in the folder `cwd` with standard output captured.
// With standard error going to the file `errorsFile` when that is given.
ProcessResult runCaptured(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& cwd, const std::string& errorsFile = "") {
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0)) fail("pipe");
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE errors = nullptr;
    if (!errorsFile.empty()) {
        errors = CreateFileA(errorsFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (errors == INVALID_HANDLE_VALUE) fail("create " + errorsFile);
    }
    HANDLE process = startProcess(program, arguments, cwd.c_str(), writeEnd, errors);
    ProcessResult result;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) result.rawOutput.append(buffer, got);
    CloseHandle(readEnd);
    result.status = static_cast<int>(waitFor(process));
    result.output = consoleLines(result.rawOutput);
    return result;
}

}  // namespace

ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& cwd) {
    std::shared_ptr<DriveOfItsOwn> drive = driveFor(cwd);
    return runCaptured(program, arguments, drive->root());
}

ProcessResult runProgramWithErrors(const std::string& program, const std::vector<std::string>& arguments,
                                   const std::string& cwd) {
    std::shared_ptr<DriveOfItsOwn> drive = driveFor(cwd);
    TempDir scratch;
    std::string errorsFile = scratch.file("errors");
    ProcessResult result = runCaptured(program, arguments, drive->root(), errorsFile);
    result.errors = consoleLines(readTextFile(errorsFile));
    return result;
}

std::vector<ProcessResult> runProgramsTogether(const std::string& program, const std::vector<std::string>& arguments,
                                               const std::string& cwd, int count) {
    std::shared_ptr<DriveOfItsOwn> drive = driveFor(cwd);
    TempDir outputs;
    std::vector<HANDLE> processes;
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    for (int k = 0; k < count; ++k) {
        std::string output = outputs.file("output" + std::to_string(k));
        HANDLE to = CreateFileA(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
        if (to == INVALID_HANDLE_VALUE) fail("create " + output);
        processes.push_back(startProcess(program, arguments, drive->root().c_str(), to));
    }
    std::vector<ProcessResult> results(processes.size());
    for (std::size_t k = 0; k < processes.size(); ++k) {
        results[k].status = static_cast<int>(waitFor(processes[k]));
        results[k].rawOutput = readTextFile(outputs.file("output" + std::to_string(k)));
        results[k].output = consoleLines(results[k].rawOutput);
    }
    return results;
}

ProcessResult runProgramBelowDriveRoot(const std::string& program, const std::vector<std::string>& arguments,
                                       const std::string& root, const std::string& subfolder) {
    std::shared_ptr<DriveOfItsOwn> drive = driveFor(root);
    return runCaptured(program, arguments, drive->root() + subfolder);
}

// The build names the program with the build machine's path; under wine
// that path is read on the current drive, so it is made whole while the
// current directory is still the one the test started in.
std::string draskExecutable() {
    static const std::string executable = fullPath(DRASK_EXE);
    return executable;
}

namespace {

// Taken at start-up, before any test changes the working directory.
const std::string kDraskAtStart = draskExecutable();

[[noreturn]] void unavailable(const char* what) {
    throw std::runtime_error(std::string(what) + " is not available on this platform");
}

}  // namespace

bool platformCanMakeWritesFail() { return false; }
bool platformHasPosixFiles() { return false; }
bool platformHasSparseFiles() { return false; }
bool platformRunsBuildMachinePrograms() { return false; }
bool platformHasDriveLetters() { return true; }

std::string textFileLines(const std::string& lines) {
    std::string out;
    for (char c : lines) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

int runInChild(const std::function<int()>&) { unavailable("runInChild"); }
bool limitFileSize(long) { unavailable("limitFileSize"); }
bool becomeUnprivilegedUser() { unavailable("becomeUnprivilegedUser"); }
bool giveToUnprivilegedUser(const std::string&) { unavailable("giveToUnprivilegedUser"); }
std::string runnableByAnyUser(const std::string&) { unavailable("runnableByAnyUser"); }
const std::string& folderForAnyUser() { unavailable("folderForAnyUser"); }
bool isSymbolicLink(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool setFileLength(const std::string& path, std::int64_t length) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER at;
    at.QuadPart = length;
    bool done = SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    return CloseHandle(file) && done;
}

std::int64_t fileLength(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}
