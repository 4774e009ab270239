// A design part of a board: reference name, model name and its pins.
#pragma once

#include <QString>
#include <QStringList>

#define MORVASK_EXPORT __attribute__((visibility("default")))

class MORVASK_EXPORT Part {
public:
    Part() = default;
    Part(const QString& name, const QString& modelName, const QStringList& pins = QStringList());
    virtual ~Part();

    QString getName() const { return m_name; }
    QString getModelName() const { return m_modelName; }
    void setModelName(const QString& model) { m_modelName = model; }
    const QStringList& getPinList() const { return m_pins; }
    void setPinList(const QStringList& pins) { m_pins = pins; }
    int getPinCount() const { return static_cast<int>(m_pins.size()); }
    // A VORA mixed-signal device (the host's project fixture marks it).
    bool isVoraComponent() const { return m_vora; }
    void setVoraComponent(bool on) { m_vora = on; }

private:
    QString m_name;
    QString m_modelName;
    QStringList m_pins;
    bool m_vora = false;
};
