// The button bar, the tool tip and the row header style of a test window over
// tests/data/zudo_window_project.xml.
#include "zudotestsupport.h"

#include "window/activetestview.h"
#include "window/configbuttonwidget.h"
#include "window/label.h"
#include "window/labelview.h"
#include "window/smallwidgets.h"
#include "window/testview.h"
#include "window/vectorview.h"
#include "window/waveview.h"

#include <QHeaderView>
#include <QWheelEvent>

namespace zudo {
namespace {

// Checks the zoom box, the label tree button, the tool tip and the breakpoint headers on a real
// ActiveTestView built over a stored project. SetUp opens the project, builds the window from its
// record and keeps plain pointers to the window's button bar and waves, which are of use only
// while the window lives. The tests change one widget by text, click, wheel event or direct field
// access, and read the effect from another widget or from the window. The prompter of the base
// fixture collects the messages that wrong input brings up.
class SmallWidgetsTest : public ZudoTest {
protected:
    void SetUp() override
    {
        ZudoTest::SetUp();
        open(true, "zudo_window_project.xml");
        window = std::make_unique<ActiveTestView>(nullptr, pi.get(), "Zudo", false);
        // The id goes in before initFromRecord, which has no argument to say which application is
        // meant.
        window->setApplicationId(QStringLiteral("A1"));
        window->initFromRecord();
        bar = window->configButtons();
        waves = window->testView()->waveView();
    }
    void TearDown() override
    {
        // The window holds the pointer from pi.get(), so it is destroyed before the base fixture
        // cleans up.
        window.reset();
        ZudoTest::TearDown();
    }

    std::unique_ptr<ActiveTestView> window;
    ConfigButtonWidget* bar = nullptr;
    WaveView* waves = nullptr;
};

TEST_F(SmallWidgetsTest, ZoomTextsAndPixelsPerVector)
{
    // Pixels are the percentage of 40, cut to a whole number: 33 gives 13.2 and so 13, and 1 gives
    // 0.4 and so 0. Above 800 the text itself is corrected, while a negative number gives 0 pixels
    // and stays as typed.
    const struct {
        const char* typed;
        int pixels;
        const char* shown;
    } cases[] = {
        {"100", 40, "100"}, {"33", 13, "33"}, {"1", 0, "1"}, {"", 0, ""}, {"15", 6, "15"},
        {"900", 320, "800"}, {"-50", 0, "-50"}, {"800", 320, "800"},
    };
    for (const auto& c : cases) {
        // Both start values differ from every expected result. The text 7 makes the next
        // setCurrentText a real change, and 17 shows that the pixels were set anew and not left
        // from the case before.
        bar->zoomFactorComboBox->setCurrentText(QStringLiteral("7"));
        waves->pixelsPerVector = 17;
        bar->zoomFactorComboBox->setCurrentText(QLatin1String(c.typed));
        EXPECT_EQ(waves->pixelsPerVector, c.pixels) << c.typed;
        EXPECT_EQ(bar->zoomFactorComboBox->currentText(), QLatin1String(c.shown)) << c.typed;
    }
    // The last case left 320 pixels per vector, and the record has 20 vectors.
    EXPECT_EQ(waves->columnWidth(2), 20 * 320);
    EXPECT_TRUE(prompter.prompts().isEmpty());

    // 40 differs from the 320 of the last case, so the check below shows that a text that is no
    // number leaves the pixels alone.
    waves->pixelsPerVector = 40;
    bar->zoomFactorComboBox->setCurrentText(QStringLiteral("abc"));
    EXPECT_EQ(waves->pixelsPerVector, 40);
    ASSERT_EQ(prompter.prompts().size(), 1);
    EXPECT_EQ(prompter.prompts()[0].caption, QStringLiteral("Zudo"));
    EXPECT_EQ(prompter.prompts()[0].text, QStringLiteral("Zoom (%): Please enter a number (0-800)"));

    // A wheel zoom to 41 pixels shows 102 %, which gives 40 pixels again.
    waves->pixelsPerVector = 40;
    // The event goes to the viewport, where a scroll area takes its wheel events. 120 is one notch
    // of a usual wheel. The shown text is 41 * 100 / 40 = 102, and reading it back gives 102 * 40
    // / 100 = 40, both cut to whole numbers.
    waves->resize(400, 200);
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier | Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(waves->viewport(), &wheel);
    EXPECT_EQ(bar->zoomFactorComboBox->currentText(), QStringLiteral("102"));
    EXPECT_EQ(waves->pixelsPerVector, 40);

    // The zoom box shows with the waves only.
    window->show();
    // isVisible needs every parent to be shown too, so without the show() above the box would
    // count as hidden in either mode.
    EXPECT_FALSE(bar->zoomFactorComboBox->isVisible());
    window->slotToggleDisplayMode();
    EXPECT_TRUE(bar->zoomFactorComboBox->isVisible());
    EXPECT_TRUE(bar->zoomFactorTextLabel->isVisible());
    window->slotToggleDisplayMode();
    EXPECT_FALSE(bar->zoomFactorComboBox->isVisible());
}

TEST_F(SmallWidgetsTest, HidingTheLabelTreeMovesTheFocusToItsButtonFirst)
{
    window->show();
    window->activateWindow();
    window->labelView()->setFocus();
    QWidget* focusWhenHidden = nullptr;
    // Notes which widget has the window's focus at the moment the label tree gets its Hide event.
    // Looking only after the hide would not tell the order, since Qt itself moves the focus away
    // from a widget that has been hidden.
    struct Watch : QObject {
        QWidget* window;
        QWidget** seen;
        Watch(QWidget* w, QWidget** s) : window(w), seen(s) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Hide)
                *seen = window->focusWidget();
            // False lets the event go on to the label tree.
            return false;
        }
    } watch(window.get(), &focusWhenHidden);
    window->labelView()->installEventFilter(&watch);
    bar->labelViewShowHidePushButton->setChecked(false);
    EXPECT_FALSE(window->labelView()->isVisible());
    EXPECT_EQ(focusWhenHidden, bar->labelViewShowHidePushButton);
    bar->labelViewShowHidePushButton->setChecked(true);
    EXPECT_TRUE(window->labelView()->isVisible());

    // The bar's other entries reach the window.
    bar->autoRestartCheckBox->setChecked(true);
    EXPECT_TRUE(window->autoLoop);
    // Saving makes the expected data valid, and with them the reload button can be used.
    bar->savePushButton->click();
    EXPECT_TRUE(window->expectedDataValid());
    EXPECT_TRUE(bar->reloadPushButton->isEnabled());
    window->labelView()->removeEventFilter(&watch);
}

TEST_F(SmallWidgetsTest, TheTipOfACellShowsItsLabelsNets)
{
    VectorView* table = window->testView()->vectorView();
    table->resize(500, 400);
    table->show();
    Label* mix = window->dataContainer()->findLabel(QStringLiteral("MIX"));
    // The angle brackets must come out as entities in the tip, or they would be read as a tag.
    mix->nets[1]->setText(0, QStringLiteral("C<1>"));
    ViewTip tip(table);
    QRect cell;
    // Row 3 is vector 0004 in the tip, as the numbers shown start at 1. Column 1 holds MIX.
    const QPoint at = table->visualRect(table->model()->index(3, 1)).center();
    EXPECT_EQ(tip.maybeTip(at, &cell),
              QStringLiteral("<html><body>Label: MIX<br>Vector: 0004<br><br>Number of Nets/Pins: 2<br>&nbsp;<br>"
                             "<table border=\"1\" cellpadding=\"0\" cellspacing=\"0\">"
                             "<tr><td>Net</td><td>Board</td><td>Value</td></tr>"
                             "<tr><td>CTRL</td><td>B1</td><td>1</td></tr>"
                             "<tr><td>C&lt;1&gt;</td><td>B2</td><td>1</td></tr></table></body></html>"));
    EXPECT_EQ(cell, table->visualRect(table->model()->index(3, 1)));
    EXPECT_TRUE(tip.maybeTip(QPoint(480, 380), &cell).isEmpty()); // no cell there
    // The rectangle was valid from the first tip, so this shows that a miss clears it.
    EXPECT_FALSE(cell.isValid());
    ViewTip overWaves(waves);
    EXPECT_TRUE(overWaves.maybeTip(QPoint(5, 5), &cell).isEmpty());
}

TEST_F(SmallWidgetsTest, BreakpointRowsHaveRedHeaders)
{
    VectorView* table = window->testView()->vectorView();
    table->resize(400, 300);
    // Breakpoints count rows from 0, so this marks the second row. It is set before grab(), which
    // paints the header.
    window->dataContainer()->breakpoints = {1};
    const QImage image = table->verticalHeader()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const auto redIn = [&](int row) {
        const int top = table->verticalHeader()->sectionViewportPosition(row);
        int red = 0;
        // Two pixels are left out on each side to keep the borders out of the count. Only pure red
        // counts, each such pixel adding 1.
        for (int y = top + 2; y < top + table->verticalHeader()->sectionSize(row) - 2; ++y)
            for (int x = 2; x < image.width() - 2; ++x)
                red += image.pixel(x, y) == qRgb(255, 0, 0);
        return red;
    };
    EXPECT_GT(redIn(1), 0);
    EXPECT_EQ(redIn(0), 0);
    EXPECT_EQ(redIn(2), 0);
}

} // namespace
} // namespace zudo
