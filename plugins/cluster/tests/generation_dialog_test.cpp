// The generation dialog each cluster plug-in object builds with its pages: found among the
// application's windows once the object exists, checked against its form, its buttons driven, and
// gone with every page once the host has unloaded the plug-in.
#include "clustertestsupport.h"

#include <QBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QKeyEvent>

namespace cluster {
namespace {

struct DialogCase {
    const char* module;
    const char* dialogClass;
    const char* caption;
    QSize size;
    bool defaultsEnabled;
    int margin, spacing;
    QStringList tabs;            // texts of the tabs after filling (tab dialogs)
    QStringList tabPages;        // classes of the tab pages, in tab order
    const char* pageWithoutTab;  // a page kept in the dialog without a tab (flash test)
    const char* stackedPage;     // the page the stack shows (memory cluster test)
};

const QStringList kPinTabs{QStringLiteral("Pin Assignments"), QStringLiteral("Net Assignments")};

const DialogCase kDialogs[] = {
    {"dessup", "QVAppLogicTestGenDlg", "Generation configuration (Logic Test)", {580, 455}, true, 2, 5, kPinTabs,
     {"QVAppLogicTestPinAssignWizard", "QVAppLogicTestPinFollowWizard"}, nullptr, nullptr},
    {"feylor", "QVAppMemoryTestGenDlg", "Generation configuration (Memory Test)", {580, 455}, true, 2, 5, kPinTabs,
     {"QVAppMemoryTestPinAssignWizard", "QVAppMemoryTestPinFollowWizard"}, nullptr, nullptr},
    {"baltrim", "QVAppFlashTestGenDlg", "Flash Program application", {629, 455}, false, 2, 5, kPinTabs,
     {"QVAppFlashTestPinAssignWizard", "QVAppFlashTestPinFollowWizard"}, "QVAppFlashTestElementsWizard", nullptr},
    {"ravolt", "QVAppMemoryGenDlg", "Memory Cluster Test application", {290, 123}, false, 4, 8, {}, {}, nullptr,
     "QVAppMemorySettingsWizard"},
};

class GenerationDialogTest : public ClusterTest, public ::testing::WithParamInterface<DialogCase> {
protected:
    // The plug-in's dialog among the application's windows (the object is built by the first
    // interface the host asks for).
    QDialog* dialogOf(const DialogCase& c)
    {
        QDialog* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!qstrcmp(w->metaObject()->className(), c.dialogClass)) {
                EXPECT_EQ(found, nullptr) << "two dialogs";
                found = qobject_cast<QDialog*>(w);
            }
        return found;
    }
};

const Variant& variantOf(const char* module)
{
    for (const Variant& v : kAllVariants)
        if (!qstrcmp(v.module, module))
            return v;
    return kAllVariants[0];
}

QStringList tabTexts(QTabWidget* tabs)
{
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i)
        texts.append(tabs->tabText(i));
    return texts;
}

TEST_P(GenerationDialogTest, FormPagesAndButtonsAreThoseOfThePlugin)
{
    const DialogCase& c = GetParam();
    loadVariant(variantOf(c.module));
    auto actions = held<QViActions>(c.module, "QViActions");
    QDialog* dialog = dialogOf(c);
    ASSERT_NE(dialog, nullptr);

    EXPECT_EQ(dialog->objectName(), QLatin1String(c.dialogClass));
    EXPECT_EQ(dialog->windowTitle(), QLatin1String(c.caption));
    EXPECT_FALSE(dialog->isModal());
    EXPECT_GE(dialog->width(), c.size.width());
    EXPECT_GE(dialog->height(), c.size.height());
    auto* main = qobject_cast<QVBoxLayout*>(dialog->layout());
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->objectName(), QLatin1String(c.dialogClass) + QStringLiteral("Layout"));
    EXPECT_EQ(main->contentsMargins(), QMargins(c.margin, c.margin, c.margin, c.margin));
    EXPECT_EQ(main->spacing(), c.spacing);
    ASSERT_EQ(main->count(), 2);

    // The button row under the pages: order, texts, shortcuts, the default button.
    auto* row = qobject_cast<QHBoxLayout*>(main->itemAt(1)->layout());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->objectName(), QStringLiteral("ActionLayout"));
    EXPECT_EQ(row->contentsMargins(), QMargins());
    EXPECT_EQ(row->spacing(), 11);
    ASSERT_EQ(row->count(), 4);
    const struct {
        int index;
        const char* name;
        const char* text;
        const char* shortcut;
    } buttons[] = {{0, "DefaultButton", "&Defaults", "Alt+D"}, {2, "GenerateButton", "&Ok", "Alt+O"}, {3, "CancelButton", "&Cancel", "Alt+C"}};
    for (const auto& b : buttons) {
        auto* button = qobject_cast<QPushButton*>(row->itemAt(b.index)->widget());
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(button->objectName(), QLatin1String(b.name));
        EXPECT_EQ(button->text(), QLatin1String(b.text));
        EXPECT_EQ(button->shortcut(), QKeySequence(QLatin1String(b.shortcut)));
        EXPECT_TRUE(button->autoDefault()) << b.name;
        EXPECT_EQ(button->isDefault(), b.index == 2) << b.name;
    }
    QSpacerItem* spacer = row->itemAt(1)->spacerItem();
    ASSERT_NE(spacer, nullptr);
    EXPECT_EQ(spacer->sizeHint(), QSize(73, 20));
    EXPECT_EQ(spacer->expandingDirections(), Qt::Horizontal);
    auto* defaults = dialog->findChild<QPushButton*>(QStringLiteral("DefaultButton"));
    EXPECT_EQ(defaults->isEnabled(), c.defaultsEnabled);

    // The pages.
    QWidget* content = main->itemAt(0)->widget();
    if (c.stackedPage) {
        auto* stack = qobject_cast<QStackedWidget*>(content);
        ASSERT_NE(stack, nullptr);
        EXPECT_EQ(stack->objectName(), QStringLiteral("frame"));
        ASSERT_EQ(stack->count(), 2);
        EXPECT_EQ(stack->widget(0)->objectName(), QStringLiteral("WStackPage"));
        ASSERT_NE(stack->currentWidget(), nullptr);
        EXPECT_STREQ(stack->currentWidget()->metaObject()->className(), c.stackedPage);
        EXPECT_EQ(stack->currentIndex(), 1);
    } else {
        auto* tabs = qobject_cast<QTabWidget*>(content);
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(tabs->objectName(), QStringLiteral("Tab"));
        EXPECT_EQ(tabTexts(tabs), c.tabs); // no "Dummy" tab
        for (int i = 0; i < tabs->count(); ++i)
            EXPECT_EQ(QString::fromLatin1(tabs->widget(i)->metaObject()->className()), c.tabPages.value(i));
        if (c.pageWithoutTab) {
            QWidget* kept = nullptr;
            for (QWidget* w : dialog->findChildren<QWidget*>())
                if (!qstrcmp(w->metaObject()->className(), c.pageWithoutTab))
                    kept = w;
            ASSERT_NE(kept, nullptr) << "the page is a child of the dialog";
            EXPECT_EQ(tabs->indexOf(kept), -1);
        }
        // "&Defaults" changes nothing.
        if (defaults->isEnabled()) {
            QWidget* current = tabs->currentWidget();
            defaults->click();
            EXPECT_EQ(tabTexts(tabs), c.tabs);
            EXPECT_EQ(tabs->currentWidget(), current);
        }
    }

    // Enter presses "&Ok", which accepts; "&Cancel" closes without accepting.
    dialog->show();
    dialog->setResult(-1);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(dialog, &enter);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
    dialog->show();
    dialog->setResult(-1);
    dialog->findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);

    // Saved as an image by the host (looked at), and every tab's page whole: no text cut, no two
    // widgets on one another.
    EXPECT_TRUE(QVHost::saveWidgetPng(dialog, work.filePath(QString::fromLatin1(c.dialogClass) + ".png")));
    EXPECT_EQ(QVHost::layoutFaults(dialog).join(QLatin1Char('\n')).toStdString(), "");
    if (auto* tabs = qobject_cast<QTabWidget*>(content)) {
        for (int i = 0; i < tabs->count(); ++i) {
            SCOPED_TRACE(tabs->tabText(i).toStdString());
            tabs->setCurrentIndex(i);
            EXPECT_EQ(QVHost::layoutFaults(dialog).join(QLatin1Char('\n')).toStdString(), "");
        }
    }
}

// Unloading the plug-in leaves neither the dialog nor any of its pages alive.
TEST_P(GenerationDialogTest, NothingOfTheDialogOutlivesThePlugin)
{
    const DialogCase& c = GetParam();
    loadVariant(variantOf(c.module));
    auto actions = held<QViActions>(c.module, "QViActions");
    QPointer<QDialog> dialog = dialogOf(c);
    ASSERT_FALSE(dialog.isNull());
    QList<QPointer<QWidget>> widgets;
    for (QWidget* w : dialog->findChildren<QWidget*>())
        widgets.append(w);
    actions.reset();
    EXPECT_EQ(host->outstandingReferences(), 0);
    host.reset();
    EXPECT_TRUE(dialog.isNull());
    for (const QPointer<QWidget>& w : widgets)
        EXPECT_TRUE(w.isNull());
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Plugins, GenerationDialogTest, ::testing::ValuesIn(kDialogs),
                         [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.module); });

} // namespace
} // namespace cluster
