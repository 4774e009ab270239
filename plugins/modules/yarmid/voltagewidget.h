// The pages of the I/O configuration editor: one VoltageWidget per VORA device (on the designer form
// VoltageForm) in the tab widget VoltageTabWidget, whose tabs sit at the bottom.
#pragma once

#include <QMap>
#include <QPair>
#include <QTabWidget>
#include <QWidget>

namespace Ui {
// A declaration is enough, since the form holds only a pointer to it; the full type is needed just
// where the form is built and deleted.
class VoltageForm;
}

class AnalogVoltageTable;
class DigitalVoltageTable;
class QComboBox;
class QSplitter;
class VoltageUsageTable;
class YarmidWindow;

// Key "%1.%2" (board id, part name) to the pair (board id, part name), sorted by key.
using DeviceMap = QMap<QString, QPair<QString, QString>>;

// YarmidWindow reaches through the public pointers of this class to fill a page and to read it
// back, so the child widgets must live as long as the page.
class VoltageForm : public QWidget {
    Q_OBJECT
public:
    explicit VoltageForm(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});
    ~VoltageForm() override;

    // YarmidWindow uses rows 0 to 2 of this table, one for each stored digital voltage, and rows 0
    // to 7 of the two tables below.
    DigitalVoltageTable* digitalVoltageTable;
    AnalogVoltageTable* analogVoltageTable;
    VoltageUsageTable* voltageUsageTable;
    // The current text of this box and of the two below goes into the record as it stands. A text
    // the stored-value checks refuse would be reset to its default on the next load.
    QComboBox* voltageRangeTypeComboBox;
    QComboBox* directionChannel5760ComboBox;
    QComboBox* directionChannel6164ComboBox;
    QSplitter* splitter2;
    QSplitter* splitter4;

public slots:
    virtual void slotVoltageRangeTypeActivated(const QString&);
    virtual void slotVoltageRangeTypeTextChanged(const QString&);
    virtual void slotDirectionChannel5760Activated(const QString&);
    virtual void slotDirectionChannel5760TextChanged(const QString&);
    virtual void slotDirectionChannel6164TextChanged(const QString&);
    virtual void slotDirectionChannel6164Activated(const QString&);

protected slots:
    virtual void languageChange();

private:
    Ui::VoltageForm* m_ui;
};

// Board id and device together identify a page; YarmidWindow::findDevicePage() compares both
// exactly.
class VoltageWidget : public VoltageForm {
    Q_OBJECT
public:
    explicit VoltageWidget(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

    void init();
    // populate() calls the three apply functions with the record's text after the cells are
    // filled. That text can differ from what the box shows.
    void applyRangeType(const QString& text);
    void applyDirection5760(const QString& text);
    void applyDirection6164(const QString& text);

    QString boardId() const { return m_boardId; }
    // Changes only the name the page is found by. The window files the page's stored values under
    // the old name, so it collects before this call and populates after it.
    void setBoardId(const QString& id) { m_boardId = id; }
    QString device() const { return m_device; }
    void setDevice(const QString& device) { m_device = device; }
    YarmidWindow* editorWindow() const { return m_window; }

public slots:
    void slotVoltageRangeTypeActivated(const QString& text) override;
    void slotVoltageRangeTypeTextChanged(const QString& text) override;
    void slotDirectionChannel5760Activated(const QString& text) override;
    void slotDirectionChannel5760TextChanged(const QString& text) override;
    void slotDirectionChannel6164TextChanged(const QString& text) override;
    void slotDirectionChannel6164Activated(const QString& text) override;

private:
    void applyDirection(int firstRow, const QString& text);
    void markModified();

    QString m_boardId;
    QString m_device;
    YarmidWindow* m_window = nullptr;
};

class VoltageTabWidget : public QTabWidget {
    Q_OBJECT
public:
    explicit VoltageTabWidget(QWidget* parent = nullptr, const char* name = nullptr);

    void setApplication(const QString& applicationId, const DeviceMap& devices);
    VoltageWidget* addDevicePage(const QString& label, const QString& boardId, const QString& device);
    void fillDefaultRows(VoltageWidget* page);
    // The window calls this before it reads the tables, so that a usage cell still being edited is
    // counted with its value.
    void endUsageEdits();
    // Callers test the result for null before they use it.
    VoltageWidget* page(int index) const;
    QString applicationId() const { return m_applicationId; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_applicationId;
};
