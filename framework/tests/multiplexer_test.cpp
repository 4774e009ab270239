// The signal multiplexer: connections registered before and after a current object exists follow
// the current object as it changes and disappear with it.
#include <qvframework/signalmultiplexer.h>

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks that SignalMultiplexer moves its registered connections from one current object to the
// next. Each connection has a fixed end, a Sender or a Listener, and an open end that the
// multiplexer fills with the current Document; the hits and heard lists show who was reached and
// how often. All objects live in one thread, so slots run inside the emit and the lists can be
// compared right after it.
class Sender : public QObject {
    Q_OBJECT
signals:
    void fire();
    void fireText(const QString& text);
};

class Document : public QWidget {
    Q_OBJECT
public:
    explicit Document(const QString& name) { setObjectName(name); }
    QStringList hits;
    void emitChanged(const QString& text) { emit changed(text); }
signals:
    void changed(const QString& text);
public slots:
    void hit() { hits << QStringLiteral("hit"); }
    void text(const QString& t) { hits << t; }
};

// A document that is also a QVDocumentObject is told through activated() when it becomes current;
// the counter shows that setting it again does not repeat the call.
class ActiveDocument : public Document, public QVDocumentObject {
    Q_OBJECT
public:
    using Document::Document;
    int activations = 0;
    void activated() override { ++activations; }
};

class Listener : public QObject {
    Q_OBJECT
public:
    QStringList heard;
public slots:
    void heardText(const QString& t) { heard << t; }
};

class MultiplexerTest : public ::testing::Test {
protected:
    // Declared before app because members are built in this order and QApplication keeps referring
    // to argc and argv. The widgets in the tests need app to exist first.
    int argc = 1;
    char arg0[8] = "test";
    char* argv[2] = {arg0, nullptr};
    QApplication app{argc, argv};
};

TEST_F(MultiplexerTest, ConnectionsFollowTheCurrentObject)
{
    SignalMultiplexer mux(nullptr, "mux");
    EXPECT_EQ(mux.objectName(), QStringLiteral("mux"));
    Sender action;
    Listener listener;
    mux.connect(&action, SIGNAL(fire()), SLOT(hit()));              // before any current object
    // The other direction: here the receiver is fixed and the current object is the sender.
    mux.connect(SIGNAL(changed(QString)), &listener, SLOT(heardText(QString)));
    emit action.fire();                                                // reaches nobody yet

    Document one(QStringLiteral("one"));
    Document two(QStringLiteral("two"));
    mux.setCurrentObject(&one);
    EXPECT_EQ(mux.currentObject(), &one);
    emit action.fire();
    one.emitChanged(QStringLiteral("from one"));
    mux.connect(&action, SIGNAL(fireText(QString)), SLOT(text(QString))); // made at once
    emit action.fireText(QStringLiteral("t1"));
    EXPECT_EQ(one.hits, (QStringList{"hit", "t1"}));

    mux.setCurrentObject(&two);
    emit action.fire();
    emit action.fireText(QStringLiteral("t2"));
    one.emitChanged(QStringLiteral("one again")); // no longer connected
    two.emitChanged(QStringLiteral("from two"));
    EXPECT_EQ(one.hits, (QStringList{"hit", "t1"}));
    EXPECT_EQ(two.hits, (QStringList{"hit", "t2"}));
    EXPECT_EQ(listener.heard, (QStringList{"from one", "from two"}));

    // Setting the same object again neither disconnects nor connects a second time.
    mux.setCurrentObject(&two);
    emit action.fire();
    EXPECT_EQ(two.hits, (QStringList{"hit", "t2", "hit"}));
    // One record for each connect call; changing the current object adds none.
    EXPECT_EQ(mux.connections().size(), 3);
}

TEST_F(MultiplexerTest, ADeletedCurrentObjectLeavesNoCurrentAndTheNextIsConnected)
{
    SignalMultiplexer mux;
    Sender action;
    mux.connect(&action, SIGNAL(fire()), SLOT(hit()));
    auto doomed = std::make_unique<Document>(QStringLiteral("doomed"));
    mux.setCurrentObject(doomed.get());
    // Nobody tells the multiplexer: it has to notice the deletion itself, or currentObject would
    // return a dangling pointer.
    doomed.reset();
    EXPECT_EQ(mux.currentObject(), nullptr);
    emit action.fire(); // the connection went with the object

    ActiveDocument next(QStringLiteral("next"));
    mux.setCurrentObject(&next);
    EXPECT_EQ(next.activations, 1);
    emit action.fire();
    // The record outlived the deleted document, so next is connected without a new connect call.
    EXPECT_EQ(next.hits, QStringList{"hit"});
    mux.setCurrentObject(&next);
    EXPECT_EQ(next.activations, 1);

    // A fixed sender that is deleted leaves a record that connects nothing.
    auto gone = std::make_unique<Sender>();
    mux.connect(gone.get(), SIGNAL(fire()), SLOT(hit()));
    gone.reset();
    Document last(QStringLiteral("last"));
    mux.setCurrentObject(&last);
    emit action.fire();
    // One hit, from action alone: the record whose sender is gone was passed over.
    EXPECT_EQ(last.hits, QStringList{"hit"});
    EXPECT_EQ(next.hits, QStringList{"hit"});
    // Null disconnects the last document and connects nothing in its place.
    mux.setCurrentObject(nullptr);
    emit action.fire();
    EXPECT_EQ(last.hits, QStringList{"hit"});
}

} // namespace

#include "multiplexer_test.moc"
