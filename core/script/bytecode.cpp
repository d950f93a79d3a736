/*
 * Turns a compiled program into a fixed byte sequence and hashes it, and supplies display names
 * for opcodes, categories and reserved functions. DigestOf calls DigestBytes, which walks the
 * program in a set order through a local Writer and returns the bytes that are then hashed. The
 * order and width of these writes define the digest, so changing either gives existing programs a
 * new identity. The name tables are indexed by enum value and must stay in step with the enums in
 * the header.
 */
#include "core/script/bytecode.h"

#include "core/foundation/sha256.h"

namespace quorin::core::script {

namespace {

// Entry i names the Op with value i, so a new opcode needs its name at the same position and a
// larger OpCount. With too few names the last entries would be null pointers, which OpName would
// return. Opcode numbers also go into the digest, so inserting one in the middle changes the
// digest of programs that use later opcodes.
constexpr const char* kOpNames[OpCount] = {
    "PushInt",
    "PushReal",
    "PushBool",
    "PushText",
    "PushNothing",
    "PushEnum",
    "PushHandle",
    "MakeVector",
    "Pop",
    "Dup",
    "Dup2",
    "LoadLocal",
    "StoreLocal",
    "LoadGlobal",
    "StoreGlobal",
    "FieldGet",
    "FieldSet",
    "ListGet",
    "ListSet",
    "DictGet",
    "DictSet",
    "VecGet",
    "VecSet",
    "MakeList",
    "MakeDict",
    "MakeRecord",
    "NewRecord",
    "NewList",
    "NewDict",
    "AddInt",
    "SubInt",
    "MulInt",
    "DivInt",
    "ModInt",
    "NegInt",
    "AddReal",
    "SubReal",
    "MulReal",
    "DivReal",
    "NegReal",
    "AddVec",
    "SubVec",
    "NegVec",
    "ScaleVec",
    "DivVec",
    "ConcatText",
    "Not",
    "Compare",
    "Jump",
    "JumpIfFalse",
    "JumpIfTrue",
    "JumpIfFalseKeep",
    "JumpIfTrueKeep",
    "Call",
    "CallNative",
    "Return",
    "ReturnValue",
    "Raise",
    "ForEachGuard",
    "CallHost",
};

constexpr const char* kCategoryNames[5] = {"constante", "estado", "visual", "progresso",
                                           "derivado do mapa"};

constexpr const char* kReservedNames[ReservedCount] = {"relevo_base",    "ajustar_material",
                                                       "pode_ficar",     "altura_do_corpo",
                                                       "atualizar_mapa", "foco_do_jogador"};

class Writer {
public:
    void U8(std::uint8_t v) { bytes.push_back(v); }
    void U32(std::uint32_t v) {
        // Shifting, rather than copying memory, gives the lowest byte first on any host:
        // 0x01020304 becomes 04 03 02 01.
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    // The cast keeps the bit pattern, so -1 is written as FF FF FF FF.
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void I64(std::int64_t v) {
        auto u = static_cast<std::uint64_t>(v);
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
    }
    void Count(std::size_t n) { U32(static_cast<std::uint32_t>(n)); }
    // The length prefix keeps neighbouring strings apart: "ab", "c" and "a", "bc" would otherwise
    // give the same bytes.
    void Text(const std::string& text) {
        Count(text.size());
        bytes.insert(bytes.end(), text.begin(), text.end());
    }

    std::vector<std::uint8_t> bytes;
};

}  // namespace

Program::Program() {
    // Neither array has a default initialiser, so without these fills the slots would hold
    // indeterminate values, and DigestBytes reads hooks. -1 means no entry, since 0 is a valid
    // index.
    hooks.fill(-1);
    reserved.fill(-1);
}

bool Program::Calls(Native native) const {
    auto number = static_cast<std::uint32_t>(static_cast<std::uint16_t>(native));
    for (const Function& function : functions) {
        for (const Instruction& instruction : function.code) {
            // The opcode is tested first because c has other meanings in other instructions.
            if (instruction.op == Op::CallNative && instruction.c == number) return true;
        }
    }
    return false;
}

const char* OpName(Op op) {
    // The index is unsigned, so the upper bound is the one check needed before reading the table.
    auto index = static_cast<std::uint8_t>(op);
    return index < OpCount ? kOpNames[index] : "?";
}

const char* CategoryName(GlobalCategory category) {
    auto index = static_cast<std::uint8_t>(category);
    return index < 5 ? kCategoryNames[index] : "?";
}

const char* ReservedName(ReservedFunction function) {
    auto index = static_cast<std::uint8_t>(function);
    return index < ReservedCount ? kReservedNames[index] : "?";
}

std::vector<std::uint8_t> DigestBytes(const Program& program) {
    Writer w;
    w.U32(1);
    w.Text(program.module);
    w.Text(program.progressExtension);
    w.Count(program.functions.size());
    for (const Function& f : program.functions) {
        w.Text(f.name);
        w.I32(f.params);
        w.I32(f.locals);
        w.I32(f.result);
        w.Count(f.code.size());
        for (const Instruction& i : f.code) {
            w.U8(static_cast<std::uint8_t>(i.op));
            w.U8(i.a);
            // b is widened from 16 to 32 bits, so an instruction takes 10 bytes here rather than
            // the 8 it has in memory. Source offsets are left out, so moving code within its file
            // does not alter the digest.
            w.U32(i.b);
            w.U32(i.c);
        }
    }
    w.Count(program.integers.size());
    for (std::int64_t v : program.integers) w.I64(v);
    w.Count(program.texts.size());
    for (const std::string& t : program.texts) w.Text(t);
    w.Count(program.globals.size());
    for (const GlobalInfo& g : program.globals) {
        w.Text(g.name);
        w.I32(g.type);
        w.U8(static_cast<std::uint8_t>(g.category));
    }
    w.Count(program.records.size());
    for (const RecordInfo& r : program.records) {
        w.Text(r.name);
        w.Count(r.fieldNames.size());
        for (std::size_t i = 0; i < r.fieldNames.size(); ++i) {
            w.Text(r.fieldNames[i]);
            // A field without a type entry writes 0, so each name is still followed by exactly one
            // number.
            w.I32(i < r.fieldTypes.size() ? r.fieldTypes[i] : 0);
        }
    }
    w.Count(program.enums.size());
    for (const EnumInfo& e : program.enums) {
        w.Text(e.name);
        w.Count(e.values.size());
        for (const std::string& v : e.values) w.Text(v);
    }
    w.Count(program.actions.size());
    for (const ActionInfo& a : program.actions) {
        w.Text(a.name);
        w.Count(a.bindings.size());
        for (const Binding& b : a.bindings) {
            w.Text(b.source);
            w.Text(b.name);
            w.U8(b.negative ? 1 : 0);
        }
    }
    w.Count(program.behaviours.size());
    for (const BehaviourInfo& b : program.behaviours) {
        w.Text(b.name);
        w.Count(b.fieldNames.size());
        for (std::size_t i = 0; i < b.fieldNames.size(); ++i) {
            w.Text(b.fieldNames[i]);
            w.I32(i < b.fieldTypes.size() ? b.fieldTypes[i] : 0);
            w.U8(i < b.fieldCategories.size() ? static_cast<std::uint8_t>(b.fieldCategories[i])
                                              : 0);
        }
        // No count precedes the hooks because the array has a fixed length, HookCount.
        for (std::int32_t h : b.hooks) w.I32(h);
    }
    for (std::int32_t h : program.hooks) w.I32(h);
    w.I32(program.initialiser);

    bool anyPublished = false;
    for (const GlobalInfo& g : program.globals) anyPublished = anyPublished || g.published;
    for (const BehaviourInfo& b : program.behaviours) {
        for (std::uint8_t p : b.published) anyPublished = anyPublished || p != 0;
    }
    // The publication block is added only when some global or behaviour field is published;
    // otherwise the bytes end with the initialiser. The move is needed because returning a member
    // of a local object would copy it.
    if (!anyPublished) return std::move(w.bytes);
    w.Text("publico");
    std::vector<std::uint32_t> published;
    for (std::size_t i = 0; i < program.globals.size(); ++i) {
        if (program.globals[i].published) published.push_back(static_cast<std::uint32_t>(i));
    }
    w.Count(published.size());
    for (std::uint32_t index : published) w.U32(index);
    for (const BehaviourInfo& b : program.behaviours) {
        std::vector<std::uint32_t> fields;
        for (std::size_t i = 0; i < b.published.size(); ++i) {
            if (b.published[i]) fields.push_back(static_cast<std::uint32_t>(i));
        }
        // Each behaviour writes its count, even 0, so the lists stay matched to behaviours by
        // position.
        w.Count(fields.size());
        for (std::uint32_t index : fields) {
            w.U32(index);
            w.U8(index < b.private_.size() && b.private_[index] ? 1 : 0);
        }
        // The shift by one turns an owner of -1 into 0 and an owner of 0 into 1.
        if (!fields.empty()) w.I32(b.owner + 1);
    }
    return std::move(w.bytes);
}

std::array<std::uint8_t, 32> DigestOf(const Program& program) {
    // program.digest is not among these bytes, so storing the result there leaves a later digest
    // of the same program unchanged.
    std::vector<std::uint8_t> bytes = DigestBytes(program);
    return quorin::core::HashSha256(bytes.data(), bytes.size());
}

}  // namespace quorin::core::script
