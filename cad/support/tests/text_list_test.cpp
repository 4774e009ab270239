// Texts and indexed lists: the growth rule, character access, comparisons, and the cursor that makes
// index walks cheap.
#include <xnf/xstring.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

using namespace Xnf;

TEST(XnfString, GrowthRuleAndCapacity)
{
    CString none("", 0);
    EXPECT_EQ(none.GetCapacity(), 1); // |extra| + 1, nothing to grow for
    EXPECT_EQ(CString("", -5).GetCapacity(), 6);
    EXPECT_EQ(CString().GetCapacity(), 4);

    CString abc("abc", 0); // 3 >= 1: grows to 3 + 4
    EXPECT_EQ(abc.GetCapacity(), 7);
    abc += 'd';
    EXPECT_EQ(abc.GetCapacity(), 7);
    EXPECT_STREQ(abc.GetBuffer(), "abcd");
    abc += "efg"; // 7 >= 7: grows, keeping the text
    EXPECT_EQ(abc.GetCapacity(), 11);
    EXPECT_STREQ(abc.GetBuffer(), "abcdefg");
    abc = "x"; // never shrinks
    EXPECT_EQ(abc.GetCapacity(), 11);
    EXPECT_EQ(abc.GetLength(), 1);
}

// A text that was never written has no buffer; the first write makes one of the capacity the text
// was given, so that the growth rule reads the same as when the buffer came with the text.
TEST(XnfString, AnUnwrittenTextGetsItsBufferOnTheFirstWrite)
{
    CString given("", -5);
    given = "abcd"; // fits the capacity of 6
    EXPECT_EQ(given.GetCapacity(), 6);
    EXPECT_STREQ(given.c_str(), "abcd");

    CString through;
    *through[0] = 'x';
    *through[1] = '\0';
    EXPECT_STREQ(through.c_str(), "x");
    EXPECT_EQ(through.GetCapacity(), 4);

    CString viaBuffer(nullptr, 0);
    EXPECT_STREQ(viaBuffer.GetBuffer(), "");
    EXPECT_EQ(viaBuffer.GetCapacity(), 1);

    CString empty;
    CString copy(empty, 2);
    copy += "";
    copy += static_cast<const char *>(nullptr);
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(copy.GetCapacity(), 3);
    copy += "ab";
    EXPECT_EQ(copy.GetCapacity(), 3);
    copy += "c"; // 3 >= 3: grows to 3 + 4
    EXPECT_EQ(copy.GetCapacity(), 7);
    EXPECT_STREQ(copy.c_str(), "abc");
    EXPECT_EQ(copy.Compare("", true), 1);
    EXPECT_EQ(empty.Compare(nullptr, true), 0);
}

// Short texts are kept in the string object, longer ones in a buffer: growing across that line keeps
// the text and the growth rule, also when a text is appended to itself.
TEST(XnfString, GrowingPastTheInPlaceRoomKeepsTextAndRule)
{
    CString s("0123456789A"); // capacity 15: the most kept in place
    EXPECT_EQ(s.GetCapacity(), 15);
    s += "BCD";
    EXPECT_EQ(s.GetCapacity(), 15);
    s += "E"; // 15 >= 15: grows to 19
    EXPECT_EQ(s.GetCapacity(), 19);
    EXPECT_STREQ(s.c_str(), "0123456789ABCDE");

    CString twice("abcdefgh");
    twice += twice;
    EXPECT_STREQ(twice.c_str(), "abcdefghabcdefgh");
    EXPECT_EQ(twice.GetCapacity(), 20);

    CString copy(twice); // a long copy of its own
    *copy[0] = 'X';
    EXPECT_STREQ(twice.c_str(), "abcdefghabcdefgh");
    copy = "short"; // never shrinks
    EXPECT_EQ(copy.GetCapacity(), 20);
    EXPECT_STREQ(copy.c_str(), "short");

    CString unwritten("", -30);
    EXPECT_TRUE(unwritten.IsEmpty());
    EXPECT_EQ(unwritten.GetCapacity(), 31);
    *unwritten[29] = 'z'; // the last place before the terminator
    EXPECT_STREQ(unwritten.GetBuffer(), "");
    EXPECT_EQ(*unwritten[29], 'z');
}

// A view reads another long text in place, as its copy would, and becomes that copy on its first
// write: the viewed text never changes through it.
TEST(XnfString, AViewReadsLikeACopyUntilItsFirstWrite)
{
    const CString owner("TOP::SCH::P0::I1234");
    const CString copy(owner.c_str());
    {
        CString view(owner, CString::ViewTag{});
        EXPECT_EQ(view.c_str(), owner.c_str()); // no text of its own
        EXPECT_EQ(view.GetCapacity(), copy.GetCapacity());
        EXPECT_TRUE(view == owner);
        CString copyOfView(view);
        EXPECT_NE(copyOfView.c_str(), owner.c_str());
        EXPECT_TRUE(copyOfView == owner);
    } // a view going frees nothing of the owner's

    const std::pair<const char *, std::function<void(CString &)>> writes[] = {
        {"append", [](CString &t) { t += "_9"; }},
        {"assign short", [](CString &t) { t = "U1"; }},
        {"assign self", [](CString &t) { t = t.c_str(); }},
        {"character", [](CString &t) { *t[0] = 'x'; }},
        {"character past the end", [](CString &t) { *t[20] = 'y'; }},
        {"buffer", [](CString &t) { t.GetBuffer()[1] = 'z'; }},
        {"lower", [](CString &t) { t.MakeLower(); }},
        {"empty", [](CString &t) { t.Empty(); }},
        {"strip", [](CString &t) { t.StripTrailing('4'); }},
    };
    for (const auto &[what, write] : writes) {
        SCOPED_TRACE(what);
        CString view(owner, CString::ViewTag{});
        CString expected(owner.c_str());
        write(view);
        write(expected);
        EXPECT_STREQ(owner.c_str(), "TOP::SCH::P0::I1234");
        EXPECT_NE(view.c_str(), owner.c_str());
        EXPECT_STREQ(view.c_str(), expected.c_str());
        EXPECT_EQ(view.GetCapacity(), expected.GetCapacity());
    }

    // A text that a copy keeps in place is copied at once.
    const CString shortOwner("P0::I12");
    CString shortView(shortOwner, CString::ViewTag{});
    EXPECT_NE(shortView.c_str(), shortOwner.c_str());
    EXPECT_STREQ(shortView.c_str(), "P0::I12");
    EXPECT_EQ(shortView.GetCapacity(), CString("P0::I12").GetCapacity());
}

TEST(XnfString, CharacterAccessBoundIsTheCapacity)
{
    CString abc("abc", 0);
    char *buffer = abc.GetBuffer();
    EXPECT_EQ(abc[0], buffer);
    EXPECT_EQ(abc[5], buffer + 5); // past the terminator, inside the buffer
    for (int index : {6, -1, 100}) {
        char *shared = abc[index];
        EXPECT_NE(shared, buffer + 6) << index;
        EXPECT_EQ(*shared, '\0') << index;
        *shared = 'X'; // a stray write does not show through the next hand-out
        EXPECT_EQ(*abc[index], '\0') << index;
    }
}

TEST(XnfString, ComparisonsAppendsAndLowering)
{
    EXPECT_TRUE(CString() == static_cast<const char *>(nullptr));
    EXPECT_TRUE(CString("") == CString());
    EXPECT_FALSE(CString("a") == "");
    EXPECT_FALSE(CString("abc") == "abC");
    EXPECT_TRUE(CString("ABC").EqualsNoCase("abc"));
    EXPECT_TRUE(CString().EqualsNoCase(nullptr));

    CString s("ab");
    s += '\0';
    EXPECT_EQ(s.GetLength(), 2);
    s.Set(nullptr, true);
    EXPECT_STREQ(s.GetBuffer(), "ab");
    s += s; // appending itself
    EXPECT_STREQ(s.GetBuffer(), "abab");
    s += -12;
    EXPECT_STREQ(s.GetBuffer(), "abab-12");
    s.Set(nullptr, false);
    EXPECT_TRUE(s.IsEmpty());

    CString left("x");
    CString joined = "pre-" + left + 7 + CString("!");
    EXPECT_STREQ(joined.GetBuffer(), "pre-x7!");
    EXPECT_STREQ(left.GetBuffer(), "x");
    EXPECT_STREQ(CString(-42).GetBuffer(), "-42");

    CString mixed("AbZ@[\xC4\xFF");
    mixed.MakeLower();
    EXPECT_STREQ(mixed.GetBuffer(), "abz@[\xC4\xFF");
}

TEST(XnfList, AppendAnswersTheCountAndBadIndicesKeepTheCursor)
{
    CList<int32_t> list;
    EXPECT_EQ(list.Append(7), 1);
    EXPECT_EQ(list.Append(8), 2);
    for (int i = 2; i < 10; ++i)
        list.AppendValue(i);
    ASSERT_NE(list.NodeAt(4), nullptr);
    for (int index : {-1, 10}) {
        EXPECT_EQ(list.NodeAt(index), nullptr);
        EXPECT_EQ(list.CursorIndex(), 4);
    }
}

TEST(XnfList, CursorWalkTakesTheNearestStart)
{
    struct Case {
        int cursor, index, steps;
    };
    const Case cases[] = {
        {0, 5, 4}, // d = 5 equals the index: back from the last node (e = 4)
        {9, 2, 2}, // from the first node
        {4, 6, 2}, // from the cursor
        {6, 5, 1}, // one step back
        {3, 3, 0}, // the cursor node
        {0, 9, 0}, // the last node
    };
    for (const Case &c : cases) {
        CList<int32_t> list;
        for (int i = 0; i < 10; ++i)
            list.AppendValue(i * 10);
        list.NodeAt(c.cursor);
        EXPECT_EQ(list.ElementAt(c.index), c.index * 10) << c.cursor << "->" << c.index;
        EXPECT_EQ(list.LastWalkSteps(), c.steps) << c.cursor << "->" << c.index;
        EXPECT_EQ(list.CursorIndex(), c.index);
    }
}

TEST(XnfList, RemoveAtKeepsTheCursorOnItsElement)
{
    CList<int32_t> list;
    for (int i = 0; i < 5; ++i)
        list.AppendValue(i);

    list.NodeAt(3);
    EXPECT_TRUE(list.RemoveAt(1)); // below the cursor: the index drops
    EXPECT_EQ(list.CursorIndex(), 2);
    EXPECT_EQ(list.ElementAt(2), 3);
    EXPECT_EQ(list.LastWalkSteps(), 0);

    EXPECT_TRUE(list.RemoveAt(2)); // the cursor node: the next one takes its place
    EXPECT_EQ(list.CursorIndex(), 2);
    EXPECT_EQ(list.ElementAt(2), 4);
    EXPECT_EQ(list.LastWalkSteps(), 0);

    EXPECT_TRUE(list.RemoveAt(2)); // the cursor node is the last: the new last node
    EXPECT_EQ(list.CursorIndex(), 1);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.ElementAt(1), 2);
    EXPECT_EQ(list.LastWalkSteps(), 0);

    EXPECT_FALSE(list.RemoveAt(2));
    EXPECT_FALSE(list.RemoveAt(-1));
    EXPECT_TRUE(list.RemoveAt(0));
    EXPECT_TRUE(list.RemoveAt(0)); // the only node: no cursor
    EXPECT_FALSE(list.HasCursor());
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.NodeAt(0), nullptr);

    // A loop that removes as it walks visits every element once.
    CList<int32_t> walk;
    for (int i = 0; i < 8; ++i)
        walk.AppendValue(i);
    std::string kept;
    for (int i = 0; i < walk.GetCount();) {
        if (walk.ElementAt(i) % 3 == 0) {
            walk.RemoveAt(i);
        } else {
            kept += std::to_string(walk.ElementAt(i));
            ++i;
        }
    }
    EXPECT_EQ(kept, "12457");
}

// Inserts and removals at either end and in the middle keep both walking directions and the last
// element right: each step is checked by a walk from the far end and a walk down from the last.
namespace {

template <typename Element>
Element Named(const char *name)
{
    if constexpr (std::is_same_v<Element, CNamePair>)
        return Element(name, "");
    else
        return Element(name);
}

// Elements with a node of their own (CNamed) and records that are their own nodes (CNamePair).
template <typename Element>
void CheckEndsThroughInsertsAndRemovals()
{
    SCOPED_TRACE((std::is_same_v<Element, CNamePair> ? "own nodes" : "nodes apart"));
    CList<Element *> list;
    Element a = Named<Element>("a"), b = Named<Element>("b"), c = Named<Element>("c"), d = Named<Element>("d"),
            e = Named<Element>("e");
    struct Step {
        const char *what;
        std::function<void()> apply;
        const char *expected;
    };
    const Step steps[] = {
        {"front into empty", [&] { list.AddFront(&b); }, "b"},
        {"append", [&] { list.Append(&d); }, "bd"},
        {"front", [&] { list.AddFront(&a); }, "abd"},
        {"insert in the middle", [&] { list.InsertAt(2, &c); }, "abcd"},
        {"insert before the first", [&] { list.InsertAt(0, &e); }, "eabcd"},
        {"remove the last", [&] { list.RemoveAt(4); }, "eabc"},
        {"append after removing the last", [&] { list.Append(&d); }, "eabcd"},
        {"remove the first", [&] { list.RemoveAt(0); }, "abcd"},
        {"remove in the middle", [&] { list.RemoveAt(1); }, "acd"},
        {"remove down to one", [&] { list.RemoveAt(0), list.RemoveAt(1); }, "c"},
        {"remove the only one", [&] { list.RemoveAt(0); }, ""},
        {"append into emptied", [&] { list.Append(&e); }, "e"},
    };
    for (const Step &step : steps) {
        step.apply();
        std::string forward, backward;
        for (int32_t i = 0; i < list.GetCount(); ++i)
            forward += list.ElementAt(i)->m_name.c_str();
        list.NodeAt(0); // the walk down then starts from the last node
        for (int32_t i = list.GetCount(); i-- > 0;)
            backward.insert(0, list.ElementAt(i)->m_name.c_str());
        EXPECT_EQ(forward, step.expected) << step.what;
        EXPECT_EQ(backward, step.expected) << step.what;
        if (list.GetCount() > 0) {
            EXPECT_EQ(list.Last()->m_name, step.expected + std::strlen(step.expected) - 1) << step.what;
        }
    }
}

} // namespace

TEST(XnfList, EndsStayLinkedThroughInsertsAndRemovals)
{
    CheckEndsThroughInsertsAndRemovals<CNamed>();
    CheckEndsThroughInsertsAndRemovals<CNamePair>();
}

// A record that is its own node: removed, it lives on and can join another list; its copies are in
// no list; a list that owns such records deletes each once, whatever its cursor saw last.
TEST(XnfList, RecordsThatAreTheirOwnNodes)
{
    CList<CNamePair *> first, second;
    for (const char *name : {"U1", "U2", "U3", "U4"})
        first.Append(new CNamePair(name, "1"));
    EXPECT_EQ(first.FindIndex("U3"), 2);
    CNamePair *moved = first.GetAt(1);
    ASSERT_TRUE(first.RemoveAt(1));
    EXPECT_EQ(moved->next, nullptr);
    second.Append(moved);
    EXPECT_EQ(second.GetAt(0), moved);
    EXPECT_EQ(first.GetCount(), 3);
    EXPECT_STREQ(first.ElementAt(1)->m_name.c_str(), "U3");

    const CNamePair copy(*first.GetAt(0));
    EXPECT_EQ(copy.next, nullptr);
    EXPECT_EQ(copy.previous, nullptr);
    CList<CNamePair *> copies;
    copies.AppendAll(first);
    ASSERT_EQ(copies.GetCount(), 3);
    EXPECT_NE(copies.GetAt(2), first.GetAt(2));
    EXPECT_STREQ(copies.Last()->m_name.c_str(), "U4");

    first.NodeAt(2); // the cursor on the last record
    DeleteElements(first);
    EXPECT_EQ(first.GetCount(), 0);
    EXPECT_EQ(first.GetAt(0), nullptr);
    DeleteElements(second);
    DeleteElements(copies);
}

TEST(XnfList, NameSearchesAndValueCopies)
{
    CNamed a("U1"), b("U2"), c("U1");
    CList<CNamed *> named;
    named.AddIfNotNull(&a);
    EXPECT_EQ(named.AddIfNotNull(nullptr), nullptr);
    named.AddIfNotNull(&b);
    named.AddIfNotNull(&c);
    EXPECT_EQ(named.GetCount(), 3);
    EXPECT_EQ(named.FindIndex("U1"), 0); // first match
    EXPECT_EQ(named.FindIndex(CString("U2")), 1);
    EXPECT_EQ(named.FindIndex("u1"), -1); // byte for byte
    EXPECT_EQ(named.FindByName("U2"), &b);
    EXPECT_EQ(named.FindByName(static_cast<const char *>(nullptr)), nullptr);
    EXPECT_EQ(named.GetAt(3), nullptr);

    CList<CString> texts;
    texts.AppendValue(CString("a"));
    texts.AppendValue(CString("b"));
    EXPECT_EQ(texts.FindIndex("b"), 1);
    EXPECT_TRUE(texts.RemoveValueAt(0));
    EXPECT_STREQ(texts.ElementAt(0).GetBuffer(), "b");

    CList<CPoint> points, copy;
    points.AppendValue(CPoint{1, 2});
    points.AppendValue(CPoint{3, 4});
    copy.AppendValue(CPoint{9, 9});
    copy.CopyValues(points);
    ASSERT_EQ(copy.GetCount(), 2);
    EXPECT_EQ(copy.ElementAt(1).x, 3);
    copy.ElementAt(0).x = 5; // a copy, not shared
    EXPECT_EQ(points.ElementAt(0).x, 1);
}
