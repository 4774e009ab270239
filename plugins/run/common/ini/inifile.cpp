/*
 * Holds INI entries in memory as a flat list of section, key and value, and turns that list into
 * text and back. Setting and looking up scan from the front, so the first match counts when a read
 * has brought in the same key twice. Reading keeps file order and notes the headers apart, since a
 * header without entries leaves no entry behind. Writing emits a header where the section changes
 * between neighbours; the sorted style reorders the list itself, which later look-ups and writes
 * then see.
 */
#include "inifile.h"

#include <qvplatform/savefile.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// An absent section equals only another absent one, not a section with an empty name. Once the
// first part holds, testing a alone is enough to dereference both.
bool sameSection(const std::optional<QString>& a, const std::optional<QString>& b) {
  return a.has_value() == b.has_value() && (!a || *a == *b);
}

// QString::compare promises only the sign of its result, so it is cut down to the 1, 0 or -1 that
// compareItems answers.
int compareTexts(const QString& a, const QString& b) {
  const int c = QString::compare(a, b, Qt::CaseSensitive);
  return c > 0 ? 1 : (c < 0 ? -1 : 0);
}

bool holdsLineBreak(const QString& text) {
  return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) || text.contains(QChar(0));
}

}  // namespace

void CSortedIniPtrList::clear() {
  qDeleteAll(m_items);
  m_items.clear();
}

void CSortedIniPtrList::sort() {
  std::stable_sort(m_items.begin(), m_items.end(),
                   [](const CIniData* a, const CIniData* b) { return compareItems(*a, *b) < 0; });
}

int CSortedIniPtrList::compareItems(const CIniData& a, const CIniData& b) {
  if (sameSection(a.section, b.section)) {
    return compareTexts(a.key, b.key);
  }
  // Both cannot be absent here, as sameSection took that case; past these two lines both can be
  // dereferenced.
  if (!a.section) return -1;
  if (!b.section) return 1;
  return compareTexts(*a.section, *b.section);
}

void CIniFile::setValue(const std::optional<QString>& section, const QString& key, const QString& value) {
  for (CIniData* entry : entries) {
    if (sameSection(entry->section, section) && entry->key == key) {
      entry->value = value;
      return;
    }
  }
  entries.append(new CIniData{section, key, value});
}

void CIniFile::value(const std::optional<QString>& section, const QString& key, QString& result,
                     const QString& defaultText) const {
  for (const CIniData* entry : entries) {
    if (sameSection(entry->section, section) && entry->key == key) {
      result = entry->value;
      return;
    }
  }
  result = defaultText;
}

QStringList CIniFile::sectionNames() const {
  QStringList names = m_readSections;
  for (const CIniData* entry : entries) {
    if (entry->section && !names.contains(*entry->section)) names.append(*entry->section);
  }
  return names;
}

bool CIniFile::read() {
  // A FIFO or a device would block the read or never end: only regular files are read.
  if (!QFileInfo(fileName).isFile()) return false;
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QString text = QString::fromUtf8(file.readAll());
  file.close();

  // Cleared only after the file was opened and read, so an early return leaves entries and section
  // names alone.
  entries.clear();
  m_readSections.clear();
  std::optional<QString> section;
  QStringList lines = text.split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();  // the last line's end
  for (QString line : lines) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    const QString trimmed = line.trimmed();
    const bool header = trimmed.startsWith(QLatin1Char('['));
    if (header) {
      const QString name = trimmed.mid(1);
      qsizetype stop = 0;
      while (stop < name.size() && name[stop] != QLatin1Char('[') && name[stop] != QLatin1Char(']')) ++stop;
      section = name.left(stop);
      if (!m_readSections.contains(*section)) m_readSections.append(*section);
    }
    // Only the first "=" splits, so "key = a = b" gives the value "a = b".
    const qsizetype eq = trimmed.indexOf(QLatin1Char('='));
    if (eq >= 0) {
      entries.append(new CIniData{section, trimmed.left(eq).trimmed(), trimmed.mid(eq + 1).trimmed()});
    } else if (!trimmed.isEmpty() && !header) {
      entries.append(new CIniData{section, QString(), trimmed});
    }
  }
  return true;
}

bool CIniFile::write(Style style) {
  // All entries are checked before the sort, so a refused write changes neither their order nor
  // the file.
  for (const CIniData* entry : entries) {
    if ((entry->section && holdsLineBreak(*entry->section)) || holdsLineBreak(entry->key) ||
        holdsLineBreak(entry->value)) {
      return false;
    }
  }
  if (style == Style::Sorted) entries.sort();

  QString text;
  std::optional<QString> previous;
  bool first = true;
  for (const CIniData* entry : entries) {
    if (!sameSection(entry->section, previous) && entry->section) {
      if (!first) text += QLatin1Char('\n');
      text += QLatin1Char('[') + *entry->section + QLatin1String("]\n");
    }
    previous = entry->section;
    first = false;
    // A key of blanks is dropped with its "=", and the value stands alone on the line.
    if (entry->key.trimmed().isEmpty()) {
      text += entry->value;
    } else {
      text += entry->key + QLatin1Char('=') + entry->value;
    }
    text += QLatin1Char('\n');
  }

  // Written whole or not at all: a short write leaves the earlier file as it was.
  return qvp::saveFileWhole(fileName, style == Style::Sorted ? text.toLocal8Bit() : text.toUtf8());
}
