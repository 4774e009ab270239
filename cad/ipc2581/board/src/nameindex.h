// The first record of each name in a list, found without a walk per reference: the index keeps the
// record's position and the record itself, so that neither a search by name nor the fetch of the
// record walks the list. Built from the list as it stands; rebuilt after the list loses records.
#pragma once

#include <xnf/xstring.h>

#include <string>
#include <unordered_map>
#include <utility>

namespace Xnf {

template <typename T>
class NameIndex {
public:
    explicit NameIndex(CList<T *> &list)
    {
        for (int32_t i = 0; i < list.GetCount(); ++i) {
            T *record = list.ElementAt(i); // in ascending order: one step each
            m_first.emplace(record->m_name.c_str(), std::make_pair(i, record)); // keeps the first of equal names
        }
    }
    int32_t IndexOf(const CString &name) const
    {
        auto found = m_first.find(name.c_str());
        return found == m_first.end() ? -1 : found->second.first;
    }
    T *Find(const CString &name) const
    {
        auto found = m_first.find(name.c_str());
        return found == m_first.end() ? nullptr : found->second.second;
    }

private:
    std::unordered_map<std::string, std::pair<int32_t, T *>> m_first;
};

} // namespace Xnf
