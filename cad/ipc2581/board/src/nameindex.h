// The first record of each name in a list, found without a walk per reference. Built from the list as
// it stands; rebuilt after the list loses records.
#pragma once

#include <xnf/xstring.h>

#include <string>
#include <unordered_map>

namespace Xnf {

template <typename T>
class NameIndex {
public:
    explicit NameIndex(CList<T *> &list) : m_list(list)
    {
        for (int32_t i = 0; i < list.GetCount(); ++i)
            m_first.emplace(list.ElementAt(i)->m_name.c_str(), i); // keeps the first of equal names
    }
    int32_t IndexOf(const CString &name) const
    {
        auto found = m_first.find(name.c_str());
        return found == m_first.end() ? -1 : found->second;
    }
    T *Find(const CString &name) const
    {
        int32_t index = IndexOf(name);
        return index < 0 ? nullptr : m_list.ElementAt(index);
    }

private:
    CList<T *> &m_list;
    std::unordered_map<std::string, int32_t> m_first;
};

} // namespace Xnf
