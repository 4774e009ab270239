// The three tables of a VORA device page: the usage table (type and direction of channels 57 to 64),
// the analog table (output voltage of channels 57 to 64) and the digital table (voltage level of the
// channel groups 01-27, 28-50, 51-64); their cells with in-cell editors; and the spin boxes that edit
// voltages with two and three decimals.
#pragma once

#include <QPointer>
#include <QSpinBox>
#include <QTableWidget>
#include <QTableWidgetItem>

#include <QComboBox>
class QDoubleValidator;
class YarmidWindow;

// What a page hands to a table's addRow.
struct VoltageRowInfo {
    QString channel;
    QString type = QStringLiteral("Analog");
    QString direction = QStringLiteral("IN");
    double value = 0;
    QString unit = QStringLiteral("V");
};

// A QSpinBox over integers scaled by 10^decimals that shows and reads decimal voltages.
class DoubleSpinBoxBase : public QSpinBox {
    Q_OBJECT
public:
    DoubleSpinBoxBase(double min, double max, double step, int decimals, QWidget* parent = nullptr,
                      const char* name = nullptr);
    virtual QString mapValueToText(int v) const;
    virtual int mapTextToValue(const QString& text) const;
    double doubleValue() const;
    virtual void setDoubleValue(double x);
    int decimals() const { return m_decimals; }

protected:
    QString textFromValue(int v) const override { return mapValueToText(v); }
    int valueFromText(const QString& text) const override { return mapTextToValue(text); }
    QValidator::State validate(QString& text, int& pos) const override;

    int m_decimals;
    QDoubleValidator* m_validator;
};

// 0 V to 99999 V in steps of 0.05 V, two decimals (digital levels).
class DoubleSpinBox2Dec : public DoubleSpinBoxBase {
    Q_OBJECT
public:
    explicit DoubleSpinBox2Dec(QWidget* parent = nullptr, const char* name = nullptr);
    int mapTextToValue(const QString& text) const override;
    void setDoubleValue(double x) override;
};

// -15 V to 30 V, three decimals (analog voltages); range mode 1 unipolar, 2 bipolar.
class DoubleSpinBox3Dec : public DoubleSpinBoxBase {
    Q_OBJECT
public:
    explicit DoubleSpinBox3Dec(QWidget* parent = nullptr, const char* name = nullptr);
    int mapTextToValue(const QString& text) const override;
    void setDoubleValue(double x) override;
    int rangeMode = 1;
};

// A cell of the tables. Editable cells make their own editor; the table places it into the cell and
// hands it back at the end of the edit.
class VoltageCell : public QTableWidgetItem {
public:
    explicit VoltageCell(const QString& text, int pointSize, int minWidth, int height, bool rightAligned = true);
    virtual QWidget* createEditor(QWidget* parent) { (void)parent; return nullptr; }
    virtual void setContentFromEditor(QWidget* editor) { (void)editor; }
    // Whether an editor is open, and forgetting it.
    virtual bool hasOpenEditor() const { return false; }
    virtual void dropEditor() {}
    void setCellText(const QString& text);

protected:
    int m_pointSize;
    int m_minWidth;
    int m_height;
};

class VoltageTableItem : public VoltageCell {
public:
    explicit VoltageTableItem(const QString& text) : VoltageCell(text, 16, 0, 30) {}
};

class AnalogVoltageTableItem : public VoltageCell {
public:
    explicit AnalogVoltageTableItem(const QString& text) : VoltageCell(text, 20, 0, 30, false) {}
};

class DigitalVoltageTableItem : public VoltageCell {
public:
    explicit DigitalVoltageTableItem(const QString& text) : VoltageCell(text, 16, 0, 40) {}
};

class VoltageUsageTable;

class VoltageUsageTypeComboBoxTableItem : public VoltageCell {
public:
    VoltageUsageTypeComboBoxTableItem(VoltageUsageTable* table, const QString& type);
    QWidget* createEditor(QWidget* parent) override;
    void setContentFromEditor(QWidget* editor) override;
    bool hasOpenEditor() const override { return !m_editor.isNull(); }
    void dropEditor() override { m_editor = nullptr; }
    void setTypeText(const QString& text);
    QString type() const { return m_type; }
    void setType(const QString& type) { m_type = type; }
    bool isFixed() const { return m_fixed; }
    void setFixed(bool fixed) { m_fixed = fixed; }
    QComboBox* editor() const { return m_editor; }

private:
    VoltageUsageTable* m_table;
    QString m_type;
    bool m_fixed = false;
    QPointer<QComboBox> m_editor;
};

// The voltage cells: a value and its unit, edited with a spin box and a unit selector.
class VoltageSpinComboTableItem : public VoltageCell {
public:
    VoltageSpinComboTableItem(int decimals, int minWidth);
    void setValue(double value, const QString& unit);
    double value() const { return m_value; }
    QString unit() const { return m_unit; }
    void setContentFromEditor(QWidget* editor) override;
    bool hasOpenEditor() const override { return !m_unitBox.isNull(); }
    void dropEditor() override
    {
        m_spin = nullptr;
        m_unitBox = nullptr;
    }
    DoubleSpinBoxBase* spinBox() const { return m_spin; }
    QComboBox* unitBox() const { return m_unitBox; }

protected:
    QWidget* makeEditor(QWidget* parent, DoubleSpinBoxBase* spin);
    virtual void takeValue(double value) { m_value = value; }
    int m_decimals;
    double m_value = 0;
    QString m_unit = QStringLiteral("V");
    QPointer<DoubleSpinBoxBase> m_spin;
    QPointer<QComboBox> m_unitBox;
};

class AnalogVoltageTable;

class AnalogVoltageGenerationSpinComboTableItem : public VoltageSpinComboTableItem {
public:
    explicit AnalogVoltageGenerationSpinComboTableItem(AnalogVoltageTable* table)
        : VoltageSpinComboTableItem(3, 105), m_table(table)
    {
    }
    QWidget* createEditor(QWidget* parent) override;
    bool isValid() const { return m_valid; }
    void setValid(bool valid);

private:
    AnalogVoltageTable* m_table;
    bool m_valid = true;
};

class DigitalVoltageGenerationSpinComboTableItem : public VoltageSpinComboTableItem {
public:
    DigitalVoltageGenerationSpinComboTableItem() : VoltageSpinComboTableItem(2, 85) {}
    QWidget* createEditor(QWidget* parent) override;

protected:
    void takeValue(double value) override;
};

// What the three tables share: look, row colouring, the window to tell of changes, and the in-cell
// edit of column 1 (beginEdit / endEdit).
class VoltageTableBase : public QTableWidget {
    Q_OBJECT
public:
    VoltageTableBase(const QStringList& columns, QWidget* parent);
    void setWindow(YarmidWindow* window) { m_window = window; }
    YarmidWindow* window() const { return m_window; }
    virtual void addRow(const VoltageRowInfo& info) = 0;
    // Opens the cell's editor (none for a cell that makes none); true when one opened.
    bool beginEdit(int row, int col);
    // Takes the editor's content into the cell (accept) and closes the editor.
    virtual void endEdit(int row, int col, bool accept);
    VoltageCell* cell(int row, int col) const { return dynamic_cast<VoltageCell*>(item(row, col)); }

public slots:
    void slotShowContextMenu(int, int, const QPoint&) {}

protected:
    void setRowCells(int row, const QList<VoltageCell*>& cells);
    // The table's end of an edit of column 1, between taking the content and closing the editor.
    virtual void afterEdit(int row) { (void)row; }

    YarmidWindow* m_window = nullptr;
    int m_editRow = -1;
    int m_editCol = -1;
};

class VoltageUsageTable : public VoltageTableBase {
    Q_OBJECT
public:
    explicit VoltageUsageTable(QWidget* parent = nullptr, const char* name = nullptr);
    void addRow(const VoltageRowInfo& info) override;
    void endEdit(int row, int col, bool accept) override;
    void endAllEdits();
    VoltageUsageTypeComboBoxTableItem* typeCell(int row) const;
    QString direction5760;
    QString direction6164;

public slots:
    void slotTypeChanged(const QString& text);
};

class AnalogVoltageTable : public VoltageTableBase {
    Q_OBJECT
public:
    explicit AnalogVoltageTable(QWidget* parent = nullptr, const char* name = nullptr);
    void addRow(const VoltageRowInfo& info) override;
    bool checkRow(int row, int type);
    void recheckAll(int type);
    bool allValid() const;
    AnalogVoltageGenerationSpinComboTableItem* valueCell(int row) const;
    int rangeType = 1;

protected:
    void afterEdit(int row) override { checkRow(row, rangeType); }
};

class DigitalVoltageTable : public VoltageTableBase {
    Q_OBJECT
public:
    explicit DigitalVoltageTable(QWidget* parent = nullptr, const char* name = nullptr);
    void addRow(const VoltageRowInfo& info) override;
    DigitalVoltageGenerationSpinComboTableItem* valueCell(int row) const;
};
