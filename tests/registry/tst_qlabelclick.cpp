/*
 * Checks a clickable label: how construction sets its parent, text and window type, that a press
 * with any of four mouse buttons emits the clicked signal once, and that moves and releases emit
 * nothing. For the press test the label sits in a parent that counts the presses reaching it, so a
 * press the label passed on would show there. The tests that send mouse events wait for the window
 * to be exposed first.
 */
#include "qlabelclick.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

namespace {

// Counts the presses that reach it, to show whether the label passed one on.
class pressCounter : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        QWidget::mousePressEvent(event);
    }
};

} // namespace

class tst_QLabelClick : public QObject
{
    Q_OBJECT

private slots:
    void constructors();
    void pressEmitsOnce_data();
    void pressEmitsOnce();
    void onlyPressesCount();
};

void tst_QLabelClick::constructors()
{
    QWidget parent;
    QLabelClick plain(&parent);
    QCOMPARE(plain.parentWidget(), &parent);
    QVERIFY(plain.text().isEmpty());
    // The mask leaves only the window type bits, and Qt::Widget is zero there: the label is an
    // ordinary child and not a window of its own.
    QCOMPARE(plain.windowFlags() & Qt::WindowType_Mask, Qt::Widget);

    QLabelClick withText(QStringLiteral("Порт"), &parent);
    QCOMPARE(withText.text(), QStringLiteral("Порт"));
    QCOMPARE(withText.parentWidget(), &parent);
}

void tst_QLabelClick::pressEmitsOnce_data()
{
    QTest::addColumn<int>("buttonCode");
    QTest::newRow("left") << int(Qt::LeftButton);
    QTest::newRow("right") << int(Qt::RightButton);
    QTest::newRow("middle") << int(Qt::MiddleButton);
    QTest::newRow("back") << int(Qt::BackButton);
}

void tst_QLabelClick::pressEmitsOnce()
{
    QFETCH(int, buttonCode);
    const auto button = Qt::MouseButton(buttonCode);
    pressCounter parent;
    parent.resize(200, 100);
    auto *label = new QLabelClick(QStringLiteral("label"), &parent);
    label->setGeometry(10, 10, 100, 30);
    // Selectable text would make QLabel accept and use the press itself.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    QSignalSpy clicked(label, &QLabelClick::clicked);
    QTest::mousePress(label, button, Qt::NoModifier, QPoint(20, 10));
    QCOMPARE(clicked.count(), 1);
    // The count must stay at 1 after the release, which ties the signal to the press and not to a
    // completed click.
    QTest::mouseRelease(label, button, Qt::NoModifier, QPoint(20, 10));
    QCOMPARE(clicked.count(), 1);
    // The press stops at the label.
    QCOMPARE(parent.presses, 0);
    QVERIFY(label->selectedText().isEmpty());
}

void tst_QLabelClick::onlyPressesCount()
{
    QLabelClick label(QStringLiteral("label"));
    label.resize(100, 30);
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));
    QSignalSpy clicked(&label, &QLabelClick::clicked);
    QTest::mouseClick(&label, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    // Moves and releases are no presses.
    QTest::mouseMove(&label, QPoint(50, 15));
    // A release with no press of the same button before it; the count stays at 1 until the full
    // right click below adds its own press.
    QTest::mouseRelease(&label, Qt::RightButton, Qt::NoModifier, QPoint(50, 15));
    QCOMPARE(clicked.count(), 1);
    QTest::mouseClick(&label, Qt::RightButton);
    QCOMPARE(clicked.count(), 2);
}

QTEST_MAIN(tst_QLabelClick)
#include "tst_qlabelclick.moc"
