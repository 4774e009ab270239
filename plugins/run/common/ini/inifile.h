#pragma once
// A small in-memory INI file: ordered (section, key, value) entries that are set, looked up, read
// from a text file and written back as section headers followed by "key=value" lines.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One entry. An absent section marks an entry read before the first header of a file; a key that is
// empty or only white space marks a bare value line.
struct CIniData {
  std::optional<QString> section;
  QString key;
  QString value;
};

// The entries of one file in the order they were appended; it owns them. The list is sorted only
// when the sorted style writes.
class CSortedIniPtrList {
 public:
  CSortedIniPtrList() = default;
  CSortedIniPtrList(const CSortedIniPtrList&) = delete;
  CSortedIniPtrList& operator=(const CSortedIniPtrList&) = delete;
  ~CSortedIniPtrList() { clear(); }

  void append(CIniData* entry) { m_items.append(entry); }
  void clear();
  qsizetype count() const { return m_items.size(); }
  CIniData* at(qsizetype i) const { return m_items.at(i); }
  QList<CIniData*>::const_iterator begin() const { return m_items.begin(); }
  QList<CIniData*>::const_iterator end() const { return m_items.end(); }
  // Sorts by compareItems (stable, so equal entries keep their order).
  void sort();

  // Order by section, then key; plain code-unit order, a prefix before its longer text, an absent
  // section before any section. Answers 1, 0 or -1.
  static int compareItems(const CIniData& a, const CIniData& b);

 private:
  QList<CIniData*> m_items;
};

class CIniFile {
 public:
  // Sorted: entries sorted, local 8-bit text. ListOrder: entries as appended, UTF-8.
  // Both end lines with a bare line feed.
  enum class Style { Sorted, ListOrder };

  CIniFile() = default;
  explicit CIniFile(const QString& name) : fileName(name) {}

  void setValue(const std::optional<QString>& section, const QString& key, const QString& value);
  void value(const std::optional<QString>& section, const QString& key, QString& result,
             const QString& defaultText = QString()) const;
  // The distinct section names in the order they first appear: the headers of the last read (also
  // those of sections without entries), then the sections of entries set since.
  QStringList sectionNames() const;

  // Replaces the entries with the file's contents (UTF-8; LF or CR LF). False when the file cannot be
  // opened, the entries then left as they were.
  bool read();
  // Writes every entry to fileName, replacing the file only once it is complete. False (and the
  // file left as it was) when it cannot be written or an entry holds CR, LF or NUL, which would read
  // back as other entries.
  bool write(Style style);

  QString fileName;
  CSortedIniPtrList entries;

 private:
  QStringList m_readSections;  // the section headers of the last read, in file order
};
