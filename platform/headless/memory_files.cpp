// The in-memory file tree behind headless tests.
#include "platform/headless/memory_files.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>

#include "platform/path_rules.h"

namespace kov::platform {

namespace {

// A node is either a file, with data set, or a folder, with data null. Open files share data with
// the node, so a removed or replaced file stays readable and writable through the handles already
// open on it.
struct MemoryNode {
    bool directory = false;
    bool readOnly = false;
    std::shared_ptr<std::vector<uint8_t>> data;                   // files
    std::map<std::string, std::unique_ptr<MemoryNode>> children;  // folders, in byte order

    static std::unique_ptr<MemoryNode> MakeFile() {
        auto node = std::make_unique<MemoryNode>();
        node->data = std::make_shared<std::vector<uint8_t>>();
        return node;
    }
    static std::unique_ptr<MemoryNode> MakeFolder() {
        auto node = std::make_unique<MemoryNode>();
        node->directory = true;
        return node;
    }
};

// A queued one-shot failure. Both spellings are kept because FailNextOpen does not know which kind
// of open will come; the first Open or OpenHost that matches uses it up.
struct OpenFault {
    std::string gamePath;  // joined components; empty when the text is no valid game path
    std::string hostPath;  // the text as given, for OpenHost
    FileError error;
};

// Where a game path leads: the folder holding its last component and the node, if any.
struct Located {
    // The pointers lead into the tree, so they hold only while the store's mutex is held and the
    // nodes are not erased.
    MemoryNode* parent = nullptr;    // null for the root itself
    std::string name;                // the stored spelling when found, else the given one
    MemoryNode* node = nullptr;      // null when the last component is missing
    std::vector<MemoryNode*> chain;  // every node walked, root first
};

// An exact match wins; otherwise PickName chooses among the stored names, a negative result
// meaning none. key is written only when a child is found.
MemoryNode* FindChild(MemoryNode& folder, const std::string& component, std::string* key) {
    auto exact = folder.children.find(component);
    if (exact != folder.children.end()) {
        *key = exact->first;
        return exact->second.get();
    }
    std::vector<std::string> names;
    names.reserve(folder.children.size());
    for (const auto& entry : folder.children) names.push_back(entry.first);
    std::ptrdiff_t pick = PickName(names, component);
    if (pick < 0) return nullptr;
    *key = names[static_cast<size_t>(pick)];
    return folder.children[*key].get();
}

// A missing last component is no error: the result is None with a null node and the parent filled
// in, so that callers can create it. With only a/b present, "a/b/c" gives parent b and name "c",
// while "a/x/c" gives NotFound. No components at all gives the root with a null parent.
FileError Locate(MemoryNode& root, const std::vector<std::string>& components, Located& out) {
    out = Located{};
    out.node = &root;
    out.chain.push_back(&root);
    MemoryNode* folder = &root;
    for (size_t i = 0; i < components.size(); ++i) {
        // Without this check a path through a file, such as "file/x", would look like a missing
        // last component and a caller would create x under a file.
        if (!folder->directory) return FileError::NotFound;
        std::string key;
        MemoryNode* child = FindChild(*folder, components[i], &key);
        if (!child) {
            if (i + 1 != components.size()) return FileError::NotFound;
            out.parent = folder;
            out.name = components[i];
            out.node = nullptr;
            return FileError::None;
        }
        // Remove and Replace use this name as the key into parent->children, so it has to be the
        // stored spelling and not the one asked for.
        out.parent = folder;
        out.name = std::move(key);
        out.node = child;
        out.chain.push_back(child);
        folder = child;
    }
    return FileError::None;
}

// joined is filled as soon as the path splits, even when the lookup then fails; it stays untouched
// when the split fails.
FileError LocatePath(MemoryNode& root, std::string_view path, Located& out, std::string* joined = nullptr) {
    std::vector<std::string> components;
    if (FileError e = SplitGamePath(path, components); e != FileError::None) return e;
    if (joined) *joined = JoinGamePath(components);
    return Locate(root, components, out);
}

}  // namespace

// All state of the file system, under one mutex. Each open MemoryFile holds a shared pointer to
// it, so files stay usable after the MemoryFileSystem is gone. The helpers below do not lock: the
// caller must already hold the mutex, which is not recursive.
struct MemoryFileSystem::Store {
    mutable std::mutex mutex;
    std::unique_ptr<MemoryNode> root = MemoryNode::MakeFolder();
    // Host paths are their own flat, case-sensitive namespace: no folders to keep.
    std::map<std::string, std::unique_ptr<MemoryNode>> host;
    // Open faults form a queue and are matched by path. The write, read, flush and replace faults
    // are single slots for whichever call comes next, so setting one again replaces the pending
    // one.
    std::vector<OpenFault> openFaults;
    std::optional<FileError> writeFault;
    size_t writeFaultAccepted = 0;
    std::optional<FileError> readFault;
    std::optional<FileError> flushFault;
    std::optional<FileError> replaceFault;
    // 2^40 bytes, 1 TiB. FreeSpace only reports this number; writing files does not lower it.
    uint64_t freeSpace = uint64_t{1} << 40;
    // Filled by the path operations of MemoryFileSystem. The test helpers, such as AddFile and
    // Contents, and the reads and writes on an open file leave no entry.
    std::vector<FileCall> calls;
    // Last-write times by file contents (which a rename carries along); 2026-01-01 until set.
    std::map<const std::vector<uint8_t>*, int64_t> writeTimes;
    int64_t writeClock = 1767225600000;

    // The clock steps by one millisecond a stamp, so later writes get later times: from 1000 two
    // writes get 1000 and 1001. The key is just an address, which a new file may take over from a
    // removed one, so a new file in the tree has to be stamped at once.
    void Stamp(const std::vector<uint8_t>* data) { writeTimes[data] = writeClock++; }

    // Hands result back, so that a caller can record and return in one statement.
    FileError Record(const char* operation, std::string_view path, std::string detail, FileError result) {
        calls.push_back(FileCall{operation, std::string(path), std::move(detail), result});
        return result;
    }

    // Takes the oldest matching fault, so two faults queued for one path fail two opens. Game
    // paths compare without regard to case, host paths exactly.
    std::optional<FileError> TakeOpenFault(bool isHost, const std::string& path) {
        for (auto it = openFaults.begin(); it != openFaults.end(); ++it) {
            // An empty gamePath marks text that was no valid game path; without the check it would
            // match an open of the root, whose joined path has no components.
            bool hit = isHost ? it->hostPath == path
                              : (!it->gamePath.empty() && EqualsIgnoreCase(it->gamePath, path));
            if (hit) {
                // The error is copied out first because erase destroys the entry and invalidates
                // the iterator.
                FileError error = it->error;
                openFaults.erase(it);
                return error;
            }
        }
        return std::nullopt;
    }
};

namespace {

using Store = MemoryFileSystem::Store;

// One open handle. Position and error belong to the handle, the bytes are shared: two handles on
// one file see each other's writes at once. The mode is enforced here at each Read and Write, not
// by the tree.
class MemoryFile final : public File {
public:
    MemoryFile(std::shared_ptr<Store> store, std::shared_ptr<std::vector<uint8_t>> data, OpenMode mode)
        : store_(std::move(store)), data_(std::move(data)), mode_(mode) {}

    size_t Read(void* buffer, size_t bytes) override {
        std::lock_guard lock(store_->mutex);
        // A read in the wrong mode fails before the fault is looked at, so a pending read fault
        // waits for a read that is allowed.
        if (mode_ == OpenMode::Write || mode_ == OpenMode::Append) return Fail(FileError::Io);
        if (store_->readFault) {
            FileError error = *store_->readFault;
            store_->readFault.reset();
            return Fail(error);
        }
        int64_t size = static_cast<int64_t>(data_->size());
        // Reading at or past the end gives 0 without setting an error, so end of file and failure
        // differ only in Failed.
        if (bytes == 0 || position_ >= size) return 0;
        uint64_t available = static_cast<uint64_t>(size - position_);
        // With 10 bytes of data, position 7 and 8 bytes asked for, available is 3 and the read
        // returns 3. available is narrowed only when it is no larger than bytes, so the cast loses
        // nothing.
        size_t count = bytes < available ? bytes : static_cast<size_t>(available);
        std::memcpy(buffer, data_->data() + position_, count);
        position_ += static_cast<int64_t>(count);
        return count;
    }

    size_t Write(const void* buffer, size_t bytes) override {
        std::lock_guard lock(store_->mutex);
        if (mode_ == OpenMode::Read) return Fail(FileError::Io);
        size_t accepted = bytes;
        std::optional<FileError> fault;
        // A write fault still lets the first writeFaultAccepted bytes through, like a disk that
        // fills up midway: 10 bytes with 4 accepted stores 4, returns 4 and sets the error.
        if (store_->writeFault) {
            fault = store_->writeFault;
            accepted = std::min(bytes, store_->writeFaultAccepted);
            store_->writeFault.reset();
        }
        // Append goes to the current end before each write, whatever Seek did or another handle
        // added meanwhile.
        if (mode_ == OpenMode::Append) position_ = static_cast<int64_t>(data_->size());
        // The first test makes the cast to int64_t in the second one fit, and the second subtracts
        // instead of adding so that a far position cannot overflow. A write over the limit stores
        // nothing, not even a part.
        if (accepted > static_cast<size_t>(MemoryFileSystem::kMaxFileSize) ||
            position_ > MemoryFileSystem::kMaxFileSize - static_cast<int64_t>(accepted)) {
            return Fail(FileError::NoSpace);
        }
        size_t end = static_cast<size_t>(position_) + accepted;
        // resize fills a gap left by seeking past the end with zeros: 2 bytes written at position
        // 10 of a 4-byte file give 12 bytes, with 4 to 9 zero.
        if (end > data_->size()) data_->resize(end);
        // A write of no bytes may come with a null buffer, which memcpy must not be given.
        if (accepted) std::memcpy(data_->data() + position_, buffer, accepted);
        store_->Stamp(data_.get());
        position_ = static_cast<int64_t>(end);
        // The 0 that Fail returns is dropped on purpose here, since the caller gets the count of
        // bytes really stored.
        if (fault) Fail(*fault);
        return accepted;
    }

    // A position past the end is allowed and changes nothing until a write. A refused seek leaves
    // the position where it was and does not set the handle's error.
    bool Seek(int64_t offset, SeekOrigin origin) override {
        std::lock_guard lock(store_->mutex);
        int64_t base = origin == SeekOrigin::Begin     ? 0
                       : origin == SeekOrigin::Current ? position_
                                                       : static_cast<int64_t>(data_->size());
        int64_t target = 0;
        // offset may be any 64-bit value, so the sum is checked for overflow before the sign is
        // tested.
        if (__builtin_add_overflow(base, offset, &target) || target < 0) return false;
        position_ = target;
        return true;
    }

    int64_t Tell() const override {
        std::lock_guard lock(store_->mutex);
        return position_;
    }

    int64_t Size() const override {
        std::lock_guard lock(store_->mutex);
        return static_cast<int64_t>(data_->size());
    }

    // Written bytes are in the shared data already, so a flush has only a pending fault to
    // deliver.
    bool Flush() override {
        std::lock_guard lock(store_->mutex);
        if (store_->flushFault) {
            FileError error = *store_->flushFault;
            store_->flushFault.reset();
            Fail(error);
            return false;
        }
        return true;
    }

    // The error sticks: later successful calls do not clear it, and a later failure replaces it.
    bool Failed() const override {
        std::lock_guard lock(store_->mutex);
        return error_ != FileError::None;
    }

    FileError LastError() const override {
        std::lock_guard lock(store_->mutex);
        return error_;
    }

private:
    // None is turned into Io, so that a failed call always shows in Failed. The 0 is the byte
    // count Read and Write return.
    size_t Fail(FileError error) {
        error_ = error == FileError::None ? FileError::Io : error;
        return 0;
    }

    std::shared_ptr<Store> store_;
    std::shared_ptr<std::vector<uint8_t>> data_;
    OpenMode mode_;
    int64_t position_ = 0;
    FileError error_ = FileError::None;
};

// The open rules both namespaces share, given the node found (or null) and where to make a new one.
FileError OpenNode(MemoryNode* node, OpenMode mode, const std::function<MemoryNode*()>& create,
                   std::shared_ptr<std::vector<uint8_t>>& data) {
    // A folder is refused in every mode, which also keeps the null data of folders out of reach
    // below.
    if (node && node->directory) return FileError::AccessDenied;
    if (mode == OpenMode::Read || mode == OpenMode::ReadWrite) {
        if (!node) return FileError::NotFound;
    }
    // Only an existing file can be read-only; a missing one goes on to be created.
    if (node && mode != OpenMode::Read && node->readOnly) return FileError::AccessDenied;
    // Creation comes after every check, so a refused open leaves no empty file behind. Only Write
    // and Append get here without a node.
    if (!node) node = create();
    // The vector is emptied in place, not exchanged, so handles already open on the file see it
    // shrink to nothing.
    if (mode == OpenMode::Write) node->data->clear();
    data = node->data;
    return FileError::None;
}

// Gives full paths joined with '/', depth first. Folders are not listed, so an empty one leaves no
// trace in the result.
void CollectFiles(const MemoryNode& folder, const std::string& prefix, std::vector<std::string>& out) {
    for (const auto& [name, child] : folder.children) {
        std::string path = prefix.empty() ? name : prefix + "/" + name;
        if (child->directory) {
            CollectFiles(*child, path, out);
        } else {
            out.push_back(path);
        }
    }
}

// Walks components by their exact spelling, as a test lays out a tree, making missing folders;
// null when a file is in the way.
MemoryNode* MakeFolders(MemoryNode& root, const std::vector<std::string>& components, size_t count) {
    // count lets AddFile stop before the file name. When a file is in the way, the folders made up
    // to that point stay.
    MemoryNode* folder = &root;
    for (size_t i = 0; i < count; ++i) {
        auto& slot = folder->children[components[i]];
        if (!slot) slot = MemoryNode::MakeFolder();
        if (!slot->directory) return nullptr;
        folder = slot.get();
    }
    return folder;
}

}  // namespace

const char* OpenModeName(OpenMode mode) {
    switch (mode) {
        case OpenMode::Read:
            return "Read";
        case OpenMode::Write:
            return "Write";
        case OpenMode::ReadWrite:
            return "ReadWrite";
        case OpenMode::Append:
            return "Append";
    }
    // Reached only by a value outside the enumeration.
    return "?";
}

MemoryFileSystem::MemoryFileSystem() : store_(std::make_shared<Store>()) {}
MemoryFileSystem::~MemoryFileSystem() = default;

bool MemoryFileSystem::AddFile(std::string_view path, std::string_view contents) {
    // The other overload takes the lock, so this one must not: locking the mutex twice on one
    // thread is undefined.
    return AddFile(path, std::vector<uint8_t>(contents.begin(), contents.end()));
}

// Setting up a tree ignores the read-only flag and injected faults. An existing file gets its
// contents replaced in place, so open handles see the new bytes. False means an invalid path, the
// root, a folder of that name or a file where a folder is needed.
bool MemoryFileSystem::AddFile(std::string_view path, const std::vector<uint8_t>& contents) {
    std::lock_guard lock(store_->mutex);
    std::vector<std::string> components;
    if (SplitGamePath(path, components) != FileError::None || components.empty()) return false;
    MemoryNode* folder = MakeFolders(*store_->root, components, components.size() - 1);
    if (!folder) return false;
    auto& slot = folder->children[components.back()];
    // operator[] has just inserted a null pointer if the name was new.
    if (!slot) slot = MemoryNode::MakeFile();
    if (slot->directory) return false;
    *slot->data = contents;
    store_->Stamp(slot->data.get());
    return true;
}

bool MemoryFileSystem::AddDirectory(std::string_view path) {
    std::lock_guard lock(store_->mutex);
    std::vector<std::string> components;
    if (SplitGamePath(path, components) != FileError::None) return false;
    // A folder that exists already counts as success, unlike in MakeDirectory, and missing parents
    // are made as well.
    return MakeFolders(*store_->root, components, components.size()) != nullptr;
}

// Also works on folders, where the flag stops the folder from being removed or replaced but not
// files from being created in it.
bool MemoryFileSystem::SetReadOnly(std::string_view path, bool readOnly) {
    std::lock_guard lock(store_->mutex);
    Located at;
    if (LocatePath(*store_->root, path, at) != FileError::None || !at.node) return false;
    at.node->readOnly = readOnly;
    return true;
}

bool MemoryFileSystem::AddHostFile(const std::string& hostPath, std::string_view contents) {
    std::lock_guard lock(store_->mutex);
    // OpenHost refuses an empty path, so such a file could never be opened.
    if (hostPath.empty()) return false;
    auto& slot = store_->host[hostPath];
    if (!slot) slot = MemoryNode::MakeFile();
    slot->data->assign(contents.begin(), contents.end());
    return true;
}

// Returns a copy and neither records a call nor uses up a fault, so a test can look without
// disturbing what it measures.
std::optional<std::string> MemoryFileSystem::Contents(std::string_view path) const {
    std::lock_guard lock(store_->mutex);
    Located at;
    if (LocatePath(*store_->root, path, at) != FileError::None || !at.node || at.node->directory) {
        return std::nullopt;
    }
    return std::string(at.node->data->begin(), at.node->data->end());
}

std::optional<std::string> MemoryFileSystem::HostContents(const std::string& hostPath) const {
    std::lock_guard lock(store_->mutex);
    auto it = store_->host.find(hostPath);
    if (it == store_->host.end()) return std::nullopt;
    return std::string(it->second->data->begin(), it->second->data->end());
}

std::vector<std::string> MemoryFileSystem::AllFiles() const {
    std::lock_guard lock(store_->mutex);
    std::vector<std::string> files;
    CollectFiles(*store_->root, "", files);
    // The walk order is not the order of the full paths: folder a is visited before file a.b,
    // giving "a/x", "a.b", but '.' sorts before '/', so "a.b" has to come first.
    std::sort(files.begin(), files.end());
    return files;
}

void MemoryFileSystem::FailNextOpen(std::string_view path, FileError error) {
    std::lock_guard lock(store_->mutex);
    std::vector<std::string> components;
    std::string gamePath;
    // Splitting and joining brings the path to the form Open compares with. If the split fails,
    // gamePath stays empty and only OpenHost can meet this fault.
    if (SplitGamePath(path, components) == FileError::None) gamePath = JoinGamePath(components);
    store_->openFaults.push_back(OpenFault{gamePath, std::string(path), error});
}

// bytesAccepted is an upper bound; a shorter write is stored whole and still sets the error.
void MemoryFileSystem::FailNextWrite(FileError error, size_t bytesAccepted) {
    std::lock_guard lock(store_->mutex);
    store_->writeFault = error;
    store_->writeFaultAccepted = bytesAccepted;
}

// Hits the next permitted read on whichever file is open, not one chosen file.
void MemoryFileSystem::FailNextRead(FileError error) {
    std::lock_guard lock(store_->mutex);
    store_->readFault = error;
}

void MemoryFileSystem::FailNextFlush(FileError error) {
    std::lock_guard lock(store_->mutex);
    store_->flushFault = error;
}

void MemoryFileSystem::FailNextReplace(FileError error) {
    std::lock_guard lock(store_->mutex);
    store_->replaceFault = error;
}

void MemoryFileSystem::SetFreeSpace(uint64_t bytes) {
    std::lock_guard lock(store_->mutex);
    store_->freeSpace = bytes;
}

std::vector<FileCall> MemoryFileSystem::Calls() const {
    std::lock_guard lock(store_->mutex);
    return store_->calls;
}

// The name must equal the recorded one exactly: "Open" does not count "OpenHost".
size_t MemoryFileSystem::CountCalls(std::string_view operation) const {
    std::lock_guard lock(store_->mutex);
    return static_cast<size_t>(
        std::count_if(store_->calls.begin(), store_->calls.end(),
                      [&](const FileCall& call) { return call.operation == operation; }));
}

void MemoryFileSystem::ClearCalls() {
    std::lock_guard lock(store_->mutex);
    store_->calls.clear();
}

std::unique_ptr<File> MemoryFileSystem::Open(std::string_view path, OpenMode mode, FileError* error) {
    std::lock_guard lock(store_->mutex);
    // Every way out of Open goes through here, so each attempt is recorded once and error is
    // written on success too.
    auto finish = [&](FileError e, std::shared_ptr<std::vector<uint8_t>> data) -> std::unique_ptr<File> {
        store_->Record("Open", path, OpenModeName(mode), e);
        if (error) *error = e;
        if (e != FileError::None) return nullptr;
        // Truncating or creating is a write of its own.
        if (mode == OpenMode::Write || mode == OpenMode::Append) store_->Stamp(data.get());
        return std::make_unique<MemoryFile>(store_, std::move(data), mode);
    };
    Located at;
    std::string joined;
    // A path that does not resolve returns before the faults are looked at, so a fault queued for
    // it stays pending. A missing last component does resolve and takes the fault.
    if (FileError e = LocatePath(*store_->root, path, at, &joined); e != FileError::None)
        return finish(e, nullptr);
    if (auto fault = store_->TakeOpenFault(false, joined)) return finish(*fault, nullptr);
    std::shared_ptr<std::vector<uint8_t>> data;
    FileError e = OpenNode(
        at.node, mode,
        [&] {
            // parent is null only for the root, and OpenNode has refused that as a folder before
            // it calls this.
            auto& slot = at.parent->children[at.name];
            slot = MemoryNode::MakeFile();
            return slot.get();
        },
        data);
    return finish(e, std::move(data));
}

bool MemoryFileSystem::Exists(std::string_view path) {
    std::lock_guard lock(store_->mutex);
    Located at;
    FileError e = LocatePath(*store_->root, path, at);
    // LocatePath accepts a missing last component, so queries must turn the null node into
    // NotFound themselves.
    if (e == FileError::None && !at.node) e = FileError::NotFound;
    store_->Record("Exists", path, "", e);
    return e == FileError::None;
}

bool MemoryFileSystem::IsDirectory(std::string_view path) {
    std::lock_guard lock(store_->mutex);
    Located at;
    FileError e = LocatePath(*store_->root, path, at);
    if (e == FileError::None && !at.node) e = FileError::NotFound;
    store_->Record("IsDirectory", path, "", e);
    // The record holds the result of the lookup, not the answer: for a file it says None although
    // the call returns false.
    return e == FileError::None && at.node->directory;
}

bool MemoryFileSystem::IsReadOnly(std::string_view path) {
    std::lock_guard lock(store_->mutex);
    Located at;
    FileError e = LocatePath(*store_->root, path, at);
    if (e == FileError::None && !at.node) e = FileError::NotFound;
    store_->Record("IsReadOnly", path, "", e);
    return e == FileError::None && at.node->readOnly;
}

FileError MemoryFileSystem::Remove(std::string_view path) {
    std::lock_guard lock(store_->mutex);
    Located at;
    FileError e = LocatePath(*store_->root, path, at);
    if (e == FileError::None) {
        // The root has no parent and cannot be removed, nor can anything read-only or a folder
        // with children; these give AccessDenied. The children test is harmless for files, which
        // have none.
        if (!at.node) {
            e = FileError::NotFound;
        } else if (!at.parent || at.node->readOnly || !at.node->children.empty()) {
            e = FileError::AccessDenied;
        } else {
            // Destroys the node, so at.node must not be used afterwards. Open handles keep the
            // bytes alive.
            at.parent->children.erase(at.name);
        }
    }
    return store_->Record("Remove", path, "", e);
}

FileError MemoryFileSystem::Replace(std::string_view from, std::string_view to) {
    std::lock_guard lock(store_->mutex);
    auto finish = [&](FileError e) { return store_->Record("Replace", from, std::string(to), e); };
    // This fault is taken before either path is looked up, so even a call with bad paths uses it
    // up, unlike an open fault.
    if (store_->replaceFault) {
        FileError e = *store_->replaceFault;
        store_->replaceFault.reset();
        return finish(e);
    }
    Located source, target;
    if (FileError e = LocatePath(*store_->root, from, source); e != FileError::None) return finish(e);
    if (FileError e = LocatePath(*store_->root, to, target); e != FileError::None) return finish(e);
    if (!source.node) return finish(FileError::NotFound);
    if (!source.parent || !target.parent) return finish(FileError::AccessDenied);
    // Has to come before the chain test below: the target's chain ends in the target itself, so a
    // move onto itself would be refused as InvalidPath.
    if (target.node == source.node) return finish(FileError::None);
    if (target.node) {
        // Files and folders only replace their own kind, and a folder only an empty one.
        if (target.node->readOnly || target.node->directory != source.node->directory ||
            !target.node->children.empty()) {
            return finish(FileError::AccessDenied);
        }
    }
    // A folder cannot move inside itself.
    if (std::find(target.chain.begin(), target.chain.end(), source.node) != target.chain.end()) {
        // For "a" to "a/b" the target's chain is the root and a, which contains the source. Moving
        // would cut a off from the tree as its own child.
        return finish(FileError::InvalidPath);
    }
    // The node is taken out before its emptied entry is erased, and put in last; map nodes stay
    // put, so this also works within one folder. A replaced target dies at the assignment and its
    // stored spelling is kept. Write times follow by themselves because they are keyed by the
    // contents.
    std::unique_ptr<MemoryNode> moving = std::move(source.parent->children[source.name]);
    source.parent->children.erase(source.name);
    target.parent->children[target.name] = std::move(moving);
    return finish(FileError::None);
}

// Makes one level only: a missing parent gives NotFound, and an existing file or folder of that
// name gives AlreadyExists.
FileError MemoryFileSystem::MakeDirectory(std::string_view path) {
    std::lock_guard lock(store_->mutex);
    Located at;
    FileError e = LocatePath(*store_->root, path, at);
    if (e == FileError::None) {
        if (at.node) {
            e = FileError::AlreadyExists;
        } else {
            at.parent->children[at.name] = MemoryNode::MakeFolder();
        }
    }
    return store_->Record("MakeDirectory", path, "", e);
}

uint64_t MemoryFileSystem::FreeSpace(std::string_view path) {
    std::lock_guard lock(store_->mutex);
    // Like the real tree: the volume is unknown when the path cannot be resolved.
    Located at;
    // An empty path skips the lookup and always succeeds. A missing last component is fine too, so
    // the space can be asked for a file that is yet to be written.
    FileError e = path.empty() ? FileError::None : LocatePath(*store_->root, path, at);
    store_->Record("FreeSpace", path, "", e);
    return e == FileError::None ? store_->freeSpace : kUnknownFreeSpace;
}

// The next stamp gets exactly this value and the following ones count up from it; times already
// given stay as they are.
void MemoryFileSystem::SetWriteClock(int64_t unixMilliseconds) {
    std::lock_guard lock(store_->mutex);
    store_->writeClock = unixMilliseconds;
}

bool MemoryFileSystem::SetLastWriteTime(std::string_view path, int64_t unixMilliseconds) {
    std::lock_guard lock(store_->mutex);
    Located at;
    if (LocatePath(*store_->root, path, at) != FileError::None || !at.node || at.node->directory) return false;
    // Holds until the next write or truncating open stamps the file again. The read-only flag does
    // not matter here.
    store_->writeTimes[at.node->data.get()] = unixMilliseconds;
    return true;
}

bool MemoryFileSystem::LastWriteTime(std::string_view path, int64_t& unixMilliseconds) {
    std::lock_guard lock(store_->mutex);
    // Cleared first, so a caller that ignores the result finds 0 and not an old value.
    unixMilliseconds = 0;
    Located at;
    FileError e = LocatePath(*store_->root, path, at);
    if (e == FileError::None && (!at.node || at.node->directory)) e = FileError::NotFound;
    store_->Record("LastWriteTime", path, "", e);
    if (e != FileError::None) return false;
    const auto found = store_->writeTimes.find(at.node->data.get());
    unixMilliseconds = found == store_->writeTimes.end() ? 0 : found->second;
    return true;
}

std::vector<std::string> MemoryFileSystem::List(std::string_view pattern) {
    std::lock_guard lock(store_->mutex);
    std::vector<std::string> components;
    FileError e = SplitGamePath(pattern, components);
    std::vector<std::string> matches;
    if (e == FileError::None && !components.empty()) {
        std::string wildcard = std::move(components.back());
        components.pop_back();
        Located folder;
        e = Locate(*store_->root, components, folder);
        // Locate returns None for a missing last folder, so the null node is tested before its
        // children are read.
        if (e == FileError::None && (!folder.node || !folder.node->directory)) e = FileError::NotFound;
        if (e == FileError::None) {
            for (const auto& entry : folder.node->children) {
                if (WildcardMatch(wildcard, entry.first)) matches.push_back(entry.first);
            }
        }
    } else if (e == FileError::None) {
        e = FileError::InvalidPath;
    }
    store_->Record("List", pattern, "", e);
    std::sort(matches.begin(), matches.end());
    return matches;
}

std::unique_ptr<File> MemoryFileSystem::OpenHost(const std::string& hostPath, OpenMode mode,
                                                 FileError* error) {
    std::lock_guard lock(store_->mutex);
    auto finish = [&](FileError e, std::shared_ptr<std::vector<uint8_t>> data) -> std::unique_ptr<File> {
        store_->Record("OpenHost", hostPath, OpenModeName(mode), e);
        if (error) *error = e;
        if (e != FileError::None) return nullptr;
        // Truncating or creating is a write of its own.
        if (mode == OpenMode::Write || mode == OpenMode::Append) store_->Stamp(data.get());
        return std::make_unique<MemoryFile>(store_, std::move(data), mode);
    };
    // A std::string can hold a zero byte, at which a C string path would end, so it is refused.
    // This check precedes the fault, which therefore stays queued.
    if (hostPath.empty() || hostPath.find('\0') != std::string::npos)
        return finish(FileError::InvalidPath, nullptr);
    if (auto fault = store_->TakeOpenFault(true, hostPath)) return finish(*fault, nullptr);
    auto it = store_->host.find(hostPath);
    std::shared_ptr<std::vector<uint8_t>> data;
    // Shares the mode rules with Open, but the name is looked up exactly and no parent folder has
    // to exist: Write and Append create a file under any valid name.
    FileError e = OpenNode(
        it == store_->host.end() ? nullptr : it->second.get(), mode,
        [&] {
            auto& slot = store_->host[hostPath];
            slot = MemoryNode::MakeFile();
            return slot.get();
        },
        data);
    return finish(e, std::move(data));
}

}  // namespace kov::platform
