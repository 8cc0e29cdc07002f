// RepositoryFiles.h - the file operations of the repository (internal to
// pegrepository).
//
// Every change replaces or removes whole files: a new content goes to a
// temporary file in the same directory (a name starting with '.', which
// readers skip), is flushed to the disk, and is renamed over the old file;
// then the directory itself is flushed. A crash at any moment leaves the
// old or the new file, never a mix.
//
// Failures throw CIMException(CIM_ERR_FAILED) naming the path and the
// system's reason.
#ifndef Pegasus_Repository_RepositoryFiles_h
#define Pegasus_Repository_RepositoryFiles_h

#include <Pegasus/Common/Config.h>
#include <Pegasus/Common/String.h>

#include <string>
#include <vector>

PEGASUS_NAMESPACE_BEGIN

namespace RepositoryFiles
{
// "dir/name".
std::string join(const std::string& dir, const std::string& name);

// Throws CIMException(CIM_ERR_FAILED) "<path>: <what>".
[[noreturn]] void fail(const std::string& path, const std::string& what);
// The same with strerror(error) as the reason.
[[noreturn]] void failErrno(const std::string& path, const char* action, int error);

// The whole file; false when it does not exist.
bool readFile(const std::string& path, std::string& content);

// Replaces dir/name with content as described above.
void replaceFile(const std::string& dir, const std::string& name, const std::string& content);

// Removes dir/name (nothing when it does not exist) and flushes dir.
void removeFile(const std::string& dir, const std::string& name);

// Whether path exists and is a directory / a regular file.
bool isDirectory(const std::string& path);
bool isFile(const std::string& path);

// Creates dir/name (nothing when it exists) and flushes dir.
void makeDirectory(const std::string& dir, const std::string& name);

// Renames dir/from to dir/to and flushes dir.
void renameEntry(const std::string& dir, const std::string& from, const std::string& to);

// Removes a directory and everything in it.
void removeTree(const std::string& path);

// The names in a directory, sorted, without those starting with '.'.
std::vector<std::string> listDirectory(const std::string& dir);

// A unique name for a temporary entry: ".<tag>-<pid>-<counter>".
std::string temporaryName(const char* tag);

// CIM-XML of one element as a file: the XML declaration, then the element
// with one child element per line, indented, so that it reads well in a
// text editor. Whitespace goes only between elements that hold other
// elements, never into character data.
std::string xmlFile(const std::string& element);
}

PEGASUS_NAMESPACE_END

#endif
