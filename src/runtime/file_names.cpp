// Name conversion, case-insensitive resolution and mask matching for the file layer.
#include "runtime/file_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace kvl {

namespace {

// Turns the program's code page 866 names into OS paths, finds existing files whatever their
// letter case, and matches search masks. All comparisons go through one folding table, so lookup
// and masks agree on which names are equal. resolveExisting tries the exact path first and scans
// the folder only when that fails; resolveForWriting builds on it and falls back to the name as
// given. Names are split and compared as code page bytes, one per character, and become UTF-8 only
// for calls to the OS.
struct NameFoldTable {
    uint8_t map[256];
    constexpr NameFoldTable() : map() {
        for (int i = 0; i < 256; ++i)
            map[i] = uint8_t(i);
        for (int c = 'a'; c <= 'z'; ++c)
            map[c] = uint8_t(c - 'a' + 'A');
        // а..п are 0xA0..0xAF, р..я 0xE0..0xEF; their capitals 0x80..0x9F.
        for (int i = 0; i < 16; ++i)
            map[0xA0 + i] = uint8_t(0x80 + i);
        // The small letters lie in two runs but their capitals in one: 0xA0..0xAF took 0x80..0x8F,
        // so 0xE0 goes on at 0x90.
        for (int i = 0; i < 16; ++i)
            map[0xE0 + i] = uint8_t(0x90 + i);
        // Ё ё, Є є, Ї ї, Ў ў: capital even, small odd.
        for (int b = 0xF1; b <= 0xF7; b += 2)
            map[b] = uint8_t(b - 1);
    }
};
constexpr NameFoldTable nameFold;

bool isSeparator(uint8_t ch) {
    return ch == '/' || ch == '\\';
}

// Index just past the last separator of name (0 when it has none).
int lastPartStart(StrView name) {
    for (int i = name.len; i > 0; --i)
        if (isSeparator(name.data[i - 1])) return i;
    return 0;
}

bool existsAsEntry(const std::string& path) {
    // lstat does not follow links, so even a link that leads nowhere counts as an existing entry.
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Iterative glob with one backtrack point per "*": linear in practice, never exponential.
bool globMatches(const uint8_t* m, int mlen, const uint8_t* s, int slen) {
    int mi = 0, si = 0;
    int starM = -1, starS = 0;
    while (si < slen) {
        // Tested before the literal case, so a star in the mask acts as a wildcard even when the
        // name has a star at that place.
        if (mi < mlen && m[mi] == '*') {
            starM = mi++;
            starS = si;
        } else if (mi < mlen && (m[mi] == '?' || nameFold.map[m[mi]] == nameFold.map[s[si]])) {
            ++mi;
            ++si;
        } else if (starM >= 0) {
            // Let the last star take one more character and retry what follows it. With "*.KOM" on
            // "A.B.KOM" the first dot fits but B does not, so the star grows until it covers
            // "A.B".
            mi = starM + 1;
            si = ++starS;
        } else {
            return false;
        }
    }
    // The name is used up, so only stars, which may match nothing, can remain in the mask.
    while (mi < mlen && m[mi] == '*')
        ++mi;
    return mi == mlen;
}

}  // namespace

uint8_t foldNameChar(uint8_t ch) {
    return nameFold.map[ch];
}

bool sameNameNoCase(StrView a, StrView b) {
    if (a.len != b.len) return false;
    for (int i = 0; i < a.len; ++i)
        if (nameFold.map[a.data[i]] != nameFold.map[b.data[i]]) return false;
    return true;
}

bool osPathOf(StrView name, std::string* path) {
    if (name.len <= 0) return false;
    // The path goes to the OS as a C string, which would end at the NUL and name another file.
    if (std::memchr(name.data, 0, std::size_t(name.len)) != nullptr) return false;
    *path = cp866ToUtf8(name.text(), false);
    // Done after the conversion: every byte of a multi-byte UTF-8 sequence is 0x80 or above, so no
    // letter can contain a backslash byte.
    for (char& c : *path)
        if (c == '\\') c = '/';
    return true;
}

bool cp866NameOf(const char* osName, Str* name) {
    const std::string_view utf8(osName);
    const std::string bytes = utf8ToCp866(utf8);
    if (bytes.size() > 255 || cp866ToUtf8(bytes, false) != utf8) return false;
    *name = Str::fromBytes(bytes);
    return true;
}

int resolveExisting(StrView name, std::string* path) {
    std::string exact;
    if (!osPathOf(name, &exact)) return EINVAL;
    if (existsAsEntry(exact)) {
        *path = exact;
        return 0;
    }
    const int partStart = lastPartStart(name);
    const StrView part(name.data + partStart, name.len - partStart);
    // A name that ends in a separator leaves nothing to look for in the folder.
    if (part.len == 0) return ENOENT;
    // Cut from the UTF-8 path at its own last slash, because partStart counts code page bytes and
    // Cyrillic letters take two bytes in UTF-8.
    const std::string folder = partStart > 0 ? exact.substr(0, exact.rfind('/') + 1) : std::string();
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return ENOENT;
    std::string best;
    while (const dirent* entry = ::readdir(dir)) {
        Str entryName;
        if (!cp866NameOf(entry->d_name, &entryName)) continue;
        if (!sameNameNoCase(entryName, part)) continue;
        // Directory order may vary, so the scan runs to the end and keeps the smallest name. Of
        // a.kom and A.KOM it picks A.KOM.
        if (best.empty() || std::strcmp(entry->d_name, best.c_str()) < 0) best = entry->d_name;
    }
    ::closedir(dir);
    if (best.empty()) return ENOENT;
    *path = folder + best;
    return 0;
}

int resolveForWriting(StrView name, std::string* path) {
    if (resolveExisting(name, path) == 0) return 0;
    return osPathOf(name, path) ? 0 : EINVAL;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // A slash at the very start is the root itself; cutting before it would leave an empty path.
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

StrView maskWithoutFolder(StrView mask) {
    const int start = lastPartStart(mask);
    // The result points into the caller's mask and is valid only as long as that is.
    return StrView(mask.data + start, mask.len - start);
}

bool maskMatches(StrView mask, StrView name) {
    if (globMatches(mask.data, mask.len, name.data, name.len)) return true;
    const bool endsDotStar =
        mask.len >= 2 && mask.data[mask.len - 2] == '.' && mask.data[mask.len - 1] == '*';
    if (!endsDotStar) return false;
    // Only names without a dot get the second try; otherwise "*.B.*" would match "A.B" once its
    // last two characters are dropped.
    for (int i = 0; i < name.len; ++i)
        if (name.data[i] == '.') return false;
    // "FORM.*" is tried as "FORM", so it takes FORM but not FORMS.
    return globMatches(mask.data, mask.len - 2, name.data, name.len);
}

}  // namespace kvl
