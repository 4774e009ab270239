// Path rules shared by the std::string and the QString helpers, written once for any character type.
// Input accepts '\\' and '/' as separators; output always uses '/'.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qvp::pathrules {

template <class Char>
constexpr bool isSeparator(Char c)
{
    return c == Char('/') || c == Char('\\');
}

// Separators become '/', runs of separators become one, a trailing separator goes (except for "/").
// "." and ".." stay: "./tool" must keep saying "the current folder".
template <class Char>
std::basic_string<Char> normalize(std::basic_string_view<Char> path)
{
    std::basic_string<Char> out;
    out.reserve(path.size());
    for (Char c : path) {
        if (isSeparator(c)) {
            if (out.empty() || out.back() != Char('/'))
                out.push_back(Char('/'));
        } else {
            out.push_back(c);
        }
    }
    if (out.size() > 1 && out.back() == Char('/'))
        out.pop_back();
    return out;
}

// The last component: "a/b/c.txt" -> "c.txt", "a/b/" -> "b", "/" -> "".
template <class Char>
std::basic_string<Char> baseName(std::basic_string_view<Char> path)
{
    const std::basic_string<Char> n = normalize(path);
    if (n.size() == 1 && n[0] == Char('/'))
        return {};
    const std::size_t slash = n.rfind(Char('/'));
    return slash == std::basic_string<Char>::npos ? n : n.substr(slash + 1);
}

// Index of the dot that starts the extension in a base name, or npos. Leading dots never start one:
// ".bashrc" has none, ".config.ini" has "ini"; "name." has an empty one.
template <class Char>
std::size_t extensionDot(const std::basic_string<Char>& base)
{
    std::size_t first = 0;
    while (first < base.size() && base[first] == Char('.'))
        ++first;
    if (first == base.size())
        return std::basic_string<Char>::npos;
    const std::size_t dot = base.rfind(Char('.'));
    return (dot == std::basic_string<Char>::npos || dot < first) ? std::basic_string<Char>::npos : dot;
}

template <class Char>
std::basic_string<Char> extension(std::basic_string_view<Char> path)
{
    const std::basic_string<Char> base = baseName(path);
    const std::size_t dot = extensionDot(base);
    return dot == std::basic_string<Char>::npos ? std::basic_string<Char>() : base.substr(dot + 1);
}

template <class Char>
std::basic_string<Char> stem(std::basic_string_view<Char> path)
{
    const std::basic_string<Char> base = baseName(path);
    const std::size_t dot = extensionDot(base);
    return dot == std::basic_string<Char>::npos ? base : base.substr(0, dot);
}

// The parent folder: "a/b/c.txt" -> "a/b", "c.txt" -> "", "/c.txt" -> "/", "/" -> "/".
template <class Char>
std::basic_string<Char> folder(std::basic_string_view<Char> path)
{
    const std::basic_string<Char> n = normalize(path);
    const std::size_t slash = n.rfind(Char('/'));
    if (slash == std::basic_string<Char>::npos)
        return {};
    if (slash == 0)
        return std::basic_string<Char>(1, Char('/'));
    return n.substr(0, slash);
}

template <class Char>
bool isAbsolute(std::basic_string_view<Char> path)
{
    return !path.empty() && isSeparator(path.front());
}

// Joins a folder and a relative path; an absolute second part stands alone.
template <class Char>
std::basic_string<Char> join(std::basic_string_view<Char> base, std::basic_string_view<Char> rest)
{
    if (base.empty() || isAbsolute(rest))
        return normalize(rest);
    if (rest.empty())
        return normalize(base);
    std::basic_string<Char> both(base);
    both.push_back(Char('/'));
    both.append(rest);
    return normalize(std::basic_string_view<Char>(both));
}

} // namespace qvp::pathrules
