/*
 * Checks GUID parsing, reference counting and interface casts on one small class, TSquare, whose
 * chain of interfaces runs from ISquare through IShape to IInterface. IColour stands outside that
 * chain and serves as the interface a cast has to refuse. The object tests note
 * TInterfacedObject::LiveInstances() first, work in an inner scope and compare again after it, so
 * a leaked reference shows up as a changed count. They compare with the noted number rather than
 * with zero, so objects living elsewhere do not disturb them.
 */
#include <rtl/SysUtils.hpp>
#include <rtl/System.hpp>

#include <gtest/gtest.h>

namespace {

struct IShape : IInterface {
    RTL_INTERFACE(IShape, IInterface, "{0E1F6B52-3C1A-4F0B-9C5E-2D7A61F0A001}")
    virtual int Corners() = 0;
};

struct ISquare : IShape {
    RTL_INTERFACE(ISquare, IShape, "{0E1F6B52-3C1A-4F0B-9C5E-2D7A61F0A002}")
    virtual int Side() = 0;
};

struct IColour : IInterface {
    RTL_INTERFACE(IColour, IInterface, "{0E1F6B52-3C1A-4F0B-9C5E-2D7A61F0A003}")
    virtual int Rgb() = 0;
};

class TSquare final : public TInterfacedImpl<ISquare> {
public:
    int Corners() override { return 4; }
    int Side() override { return 3; }
};

InterfacePtr<ISquare> NewSquare()
{
    return InterfacePtr<ISquare>(new TSquare);
}

TEST(TGUIDTest, ParsesAndPrintsTheRegistryForm)
{
    // Parsing in a constant expression lets the static_asserts check the fields while compiling.
    // The last group has small letters, and ToString still has to print capitals.
    constexpr TGUID g = TGUID::Parse("{1E8AB2DA-CC56-4FA5-851A-9cdc957d1d65}");
    static_assert(g.D1 == 0x1E8AB2DA && g.D2 == 0xCC56 && g.D3 == 0x4FA5);
    // D4 holds the last two groups byte by byte: 851A starts it with 0x85, and the closing 65 is
    // D4[7].
    static_assert(g.D4[0] == 0x85 && g.D4[7] == 0x65);
    EXPECT_EQ(g.ToString(), QStringLiteral("{1E8AB2DA-CC56-4FA5-851A-9CDC957D1D65}"));
    EXPECT_FALSE(ISquare::IID == IShape::IID);
}

TEST(InterfacePtrTest, CountsReferencesAndFreesWithTheLastOne)
{
    const int before = TInterfacedObject::LiveInstances();
    {
        InterfacePtr<ISquare> a = NewSquare();
        EXPECT_EQ(TInterfacedObject::LiveInstances(), before + 1);
        // A plain pointer adds no reference, so the counts below come from the smart pointers
        // alone. It stays valid as long as a holds the object.
        auto *object = static_cast<TSquare *>(a.get());
        EXPECT_EQ(object->RefCount(), 1);

        InterfacePtr<ISquare> copy = a;
        EXPECT_EQ(object->RefCount(), 2);
        InterfacePtr<IShape> base = copy; // upcast shares the object
        EXPECT_EQ(object->RefCount(), 3);

        // Moving hands over the reference of copy, so the count stays at 3: a, base and moved.
        InterfacePtr<ISquare> moved = std::move(copy);
        EXPECT_FALSE(copy);
        EXPECT_EQ(object->RefCount(), 3);

        moved = moved; // self-assignment keeps the reference
        EXPECT_EQ(object->RefCount(), 3);
        moved.reset();
        base = nullptr;
        EXPECT_EQ(object->RefCount(), 1);
        EXPECT_EQ(TInterfacedObject::LiveInstances(), before + 1);
    }
    EXPECT_EQ(TInterfacedObject::LiveInstances(), before);
}

TEST(InterfacePtrTest, AdoptTakesOverAReferenceWithoutAddingOne)
{
    const int before = TInterfacedObject::LiveInstances();
    {
        auto *raw = new TSquare;
        // The reference taken by hand is the one Adopt takes over. If Adopt added its own, the
        // count would be 2 and the object would outlive the scope.
        raw->AddRef();
        InterfacePtr<ISquare> adopted = InterfacePtr<ISquare>::Adopt(raw);
        EXPECT_EQ(raw->RefCount(), 1);
    }
    EXPECT_EQ(TInterfacedObject::LiveInstances(), before);
}

TEST(InterfaceCastTest, AnswersEveryInterfaceOfTheChainWithOneObject)
{
    const int before = TInterfacedObject::LiveInstances();
    {
        InterfacePtr<ISquare> square = NewSquare();
        InterfacePtr<IInterface> root = square;
        InterfacePtr<IShape> shape = interface_cast<IShape>(root);
        EXPECT_EQ(shape->Corners(), 4);
        InterfacePtr<ISquare> back = interface_cast<ISquare>(shape);
        EXPECT_EQ(back.get(), square.get());
        // One reference each for square, root, shape and back.
        EXPECT_EQ(static_cast<TSquare *>(square.get())->RefCount(), 4);
        EXPECT_FALSE(Supports<IColour>(square));
        EXPECT_TRUE(Supports<IShape>(square));
    }
    EXPECT_EQ(TInterfacedObject::LiveInstances(), before);
}

TEST(InterfaceCastTest, FailureRaisesACastErrorNamingTheInterface)
{
    const int before = TInterfacedObject::LiveInstances();
    {
        InterfacePtr<ISquare> square = NewSquare();
        try {
            interface_cast<IColour>(square);
            FAIL() << "the cast should have failed";
        } catch (const EIntfCastError &e) {
            EXPECT_TRUE(e.Message().contains(u"IColour")) << e.what();
        }
        // The failed cast leaves no reference behind.
        EXPECT_EQ(static_cast<TSquare *>(square.get())->RefCount(), 1);

        // An empty pointer makes the cast throw as well; it does not come back as an empty result.
        const InterfacePtr<IShape> none;
        EXPECT_THROW(interface_cast<IShape>(none), EIntfCastError);
    }
    EXPECT_EQ(TInterfacedObject::LiveInstances(), before);
}

} // namespace
