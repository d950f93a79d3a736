// The 68 natives. Each runs on the last arguments of the machine's stack; the
// calling frame releases every argument afterwards, so a native that stores
// an argument in a container takes its reference by leaving nada in its slot.

#include "core/script/natives.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/foundation/libm.h"
#include "core/script/number.h"
#include "core/script/source.h"
#include "core/script/vm.h"

namespace quorin::core::script {

namespace {

// Indexed by the number of a Native, so the order must match that enumeration. A name repeats when
// several natives share it for different argument types, as tamanho does for texts, lists and
// dictionaries. A missing entry at the end would still compile and leave a null pointer.
constexpr const char* kNames[NativeCount] = {
    "escreva",
    "texto",
    "inteiro",
    "real",
    "inteiro_de_texto",
    "real_de_texto",
    "formatar",
    "tamanho",
    "contem",
    "dividir",
    "tamanho",
    "contem",
    "lista.adicionar",
    "lista.inserir",
    "lista.remover",
    "lista.remover_valor",
    "lista.limpar",
    "lista.posicao_de",
    "lista.ordenar",
    "lista.inverter",
    "copiar",
    "lista.versao",
    "tamanho",
    "contem",
    "dicionario.definir",
    "dicionario.obter",
    "dicionario.remover",
    "dicionario.limpar",
    "dicionario.chaves",
    "dicionario.valores",
    "copiar",
    "copiar",
    "abs",
    "abs",
    "piso",
    "teto",
    "arredondar",
    "raiz",
    "potencia",
    "exp",
    "log",
    "seno",
    "cosseno",
    "tangente",
    "arco_seno",
    "arco_cosseno",
    "arco_tangente",
    "arco_tangente2",
    "maior",
    "maior",
    "menor",
    "menor",
    "limitar",
    "limitar",
    "interpolar",
    "interpolar",
    "interpolar",
    "interpolar",
    "distancia",
    "distancia",
    "distancia_plana",
    "normalizar",
    "normalizar",
    "comprimento",
    "comprimento",
    "aleatorio",
    "aleatorio",
    "aleatorio_real",
};

// Only infinity is greater than this, so comparing with both signs of it and testing for NaN makes
// the finite check used below.
constexpr float kLargestReal = std::numeric_limits<float>::max();
constexpr int kMaxCopyDepth = 64;

// One native call: the arguments in place on the stack and the result.
struct NativeCall {
    Vm& vm;
    // Points into the machine's stack, so it holds only while the stack does not grow;
    // CallNativeAt pushes the result after the native has finished.
    Value* args;
    std::uint64_t count;
    // Must own its reference, because the arguments are released before it reaches the stack.
    Value result;
    // Natives that give nothing back clear this, and then no value is pushed.
    bool hasResult = true;

    Heap& heap() { return vm.heap; }
    HeapObject& Object(std::uint64_t i) {
        return vm.heap.objects[static_cast<std::size_t>(args[i].ref)];
    }
    const std::string& Text(std::uint64_t i) { return Object(i).text; }
    // The argument's reference moves into a container.
    Value Take(std::uint64_t i) {
        Value v = args[i];
        args[i] = Value();
        return v;
    }
    void NewText(std::string text) {
        result = Value::Ref(Kind::Texto, vm.heap.NewText(std::move(text)));
    }
    bool Real(float r) {
        result = Value::RealOf(r);
        return true;
    }
    // A real that must be finite to be a script number.
    bool Checked(float r, const char* name) {
        // NaN makes both comparisons false, so it needs its own test. On failure the fault names
        // the script function and no result is stored.
        if (std::isnan(r) || r > kLargestReal || r < -kLargestReal) {
            vm.Fail(std::string("o resultado de \"") + name + "\" nao cabe num real");
            return false;
        }
        return Real(r);
    }
};

std::string PositionMessage(std::size_t count, std::int64_t position) {
    return "a lista tem " + Counted(static_cast<std::int64_t>(count), "item", "itens") +
           " e a posicao pedida foi " + IntegerToText(position);
}

// Names of enumeration members come from the machine, while ValueToText is given just the heap, so
// those values take their own path.
std::string ValueText(const Vm& vm, const Value& value) {
    if (value.kind == Kind::Enum) return vm.EnumText(value);
    return ValueToText(vm.heap, value);
}

bool IntegerFromText(const std::string& text, std::int64_t& out) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    std::uint64_t value = 0;
    constexpr std::uint64_t kMax = 9223372036854775807ull;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return false;
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so the value cannot overflow. At 922337203685477580 a next
        // digit 7 passes, since (kMax - 7) / 10 equals that number, and a next digit 8 fails,
        // since the quotient is one less. The bound is the same with a minus sign, so
        // -9223372036854775807 is the lowest number accepted.
        if (value > (kMax - digit) / 10) return false;
        value = value * 10 + digit;
    }
    out = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
    return true;
}

// Only digits, signs, the dot and the exponent letter get as far as ParseRealDigits, so blanks and
// words such as inf or nan are refused at once. A number past the float range fails too.
bool RealFromText(const std::string& text, float& out) {
    if (text.empty()) return false;
    for (char c : text) {
        bool allowed =
            (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
        if (!allowed) return false;
    }
    float value = 0;
    if (!ParseRealDigits(text, value)) return false;
    if (std::isnan(value) || value > kLargestReal || value < -kLargestReal) return false;
    out = value;
    return true;
}

// A fresh copy of `value` in `out`; false (with the fault recorded) when the
// structure lies deeper than kMaxCopyDepth containers or reaches itself.
bool DeepCopy(Vm& vm, const Value& value, int depth, Value& out) {
    if (depth > kMaxCopyDepth) {
        vm.Fail("esta estrutura e funda demais para copiar; talvez ela contenha a si mesma");
        return false;
    }
    Heap& heap = vm.heap;
    switch (value.kind) {
        case Kind::Texto: {
            std::string text = heap.objects[static_cast<std::size_t>(value.ref)].text;
            out = Value::Ref(Kind::Texto, heap.NewText(std::move(text)));
            return true;
        }
        case Kind::Lista:
        case Kind::Dicionario:
        case Kind::Record: {
            int copy =
                value.kind == Kind::Lista ? heap.NewList()
                : value.kind == Kind::Dicionario
                    ? heap.NewDict()
                    : heap.NewRecord(heap.objects[static_cast<std::size_t>(value.ref)].record, 0);
            Value copyValue = Value::Ref(value.kind, copy);
            std::size_t n = heap.objects[static_cast<std::size_t>(value.ref)].items.size();
            bool dict = value.kind == Kind::Dicionario;
            for (std::size_t i = 0; i < n; ++i) {
                Value key;
                if (dict) {
                    // Copied to a local first, because DeepCopy adds objects to this same heap and
                    // a reference into it may not survive that. For the same reason the objects
                    // are looked up again at each step.
                    Value source = heap.objects[static_cast<std::size_t>(value.ref)].keys[i];
                    if (!DeepCopy(vm, source, depth + 1, key)) {
                        heap.Drop(copyValue);
                        return false;
                    }
                    heap.objects[static_cast<std::size_t>(copy)].keys.push_back(key);
                }
                Value source = heap.objects[static_cast<std::size_t>(value.ref)].items[i];
                Value item;
                if (!DeepCopy(vm, source, depth + 1, item)) {
                    // The key is already in the copy; an empty item beside it keeps keys and items
                    // the same length for the Drop that follows.
                    if (dict) heap.objects[static_cast<std::size_t>(copy)].items.emplace_back();
                    heap.Drop(copyValue);
                    return false;
                }
                heap.objects[static_cast<std::size_t>(copy)].items.push_back(item);
            }
            // Sharing inside the structure is not kept: an object reached twice is copied twice.
            out = copyValue;
            return true;
        }
        default:
            out = value;
            return true;
    }
}

float Length(const Value& v, int components) {
    float sum = 0.0f;
    for (int i = 0; i < components; ++i) sum = sum + v.vec[i] * v.vec[i];
    return std::sqrt(sum);
}

// Each axis argument is an index into vec, and a negative one is left out. For (1, 9, 2) and (4,
// 0, 6) with axes 0, 2 and -1 the differences are -3 and -4, so the result is the root of 25,
// which is 5.
float Distance(const Value& a, const Value& b, int first, int second, int third) {
    float sum = 0.0f;
    int axes[3] = {first, second, third};
    for (int axis : axes) {
        if (axis < 0) continue;
        float d = a.vec[axis] - b.vec[axis];
        sum = sum + d * d;
    }
    return std::sqrt(sum);
}

// Halves move away from zero: 2.5 becomes 3 and -2.5 becomes -3. From 8388608, which is 2 to the
// 23rd, a float has no fraction bits left, so such values return unchanged, as do NaN and the
// infinities.
float RoundHalfAway(float x) {
    if (std::isnan(x) || std::fabs(x) >= 8388608.0f) return x;
    float t = std::trunc(x);
    if (std::fabs(x - t) >= 0.5f) t = t + (x < 0 ? -1.0f : 1.0f);
    return t;
}

// Runs one native and leaves its value in call.result. A native that refuses its input records the
// fault with vm.Fail and returns false. Argument kinds and counts are taken as given, since the
// cases read the fields they expect without testing them; formatar alone checks the count.
bool RunNative(NativeCall& call, Native native) {
    Vm& vm = call.vm;
    Heap& heap = call.heap();
    Value* args = call.args;
    switch (native) {
        case Native::Escreva:
            call.hasResult = false;
            if (vm.output) vm.output(std::string(call.Text(0)));
            return true;
        case Native::Texto:
            call.NewText(ValueText(vm, args[0]));
            return true;
        case Native::Inteiro: {
            float t = std::trunc(args[0].real);
            // The bound is the largest float below 2 to the 63rd, so the cast to 64 bits stays
            // defined. NaN is tested apart because both comparisons are false for it.
            if (std::isnan(t) || t > 9223371487098961920.0f || t < -9223371487098961920.0f) {
                vm.Fail("este real nao cabe num inteiro");
                return false;
            }
            call.result = Value::Integer(static_cast<std::int64_t>(t));
            return true;
        }
        case Native::Real:
            // Integers beyond 24 bits may lose their low digits here: 16777217 becomes 16777216.
            return call.Real(static_cast<float>(args[0].integer));
        case Native::InteiroDeTexto: {
            std::int64_t value = 0;
            // Text that is no integer yields the second argument and records no fault. An integer
            // holds no reference, so it can be returned as it is.
            call.result = IntegerFromText(call.Text(0), value) ? Value::Integer(value) : args[1];
            return true;
        }
        case Native::RealDeTexto: {
            float value = 0;
            call.result = RealFromText(call.Text(0), value) ? Value::RealOf(value) : args[1];
            return true;
        }
        case Native::Formatar: {
            const std::string model = call.Text(0);
            std::string out;
            // Argument 0 is the model, so the first value is argument 1. With the model {} de {}
            // and the values 3 and 5 the result is 3 de 5. Values left over are ignored, and a
            // brace that is not part of {} is copied as text.
            std::uint64_t next = 1;
            for (std::size_t i = 0; i < model.size(); ++i) {
                if (model[i] == '{' && i + 1 < model.size() && model[i + 1] == '}') {
                    if (next >= call.count) {
                        vm.Fail(
                            "faltam valores para \"formatar\": o modelo pede mais do que foi "
                            "passado");
                        return false;
                    }
                    out += ValueText(vm, args[next++]);
                    ++i;
                } else {
                    out += model[i];
                }
            }
            call.NewText(std::move(out));
            return true;
        }
        case Native::TamanhoTexto:
            call.result = Value::Integer(static_cast<std::int64_t>(CountCharacters(call.Text(0))));
            return true;
        case Native::ContemTexto:
            call.result = Value::Logical(call.Text(0).find(call.Text(1)) != std::string::npos);
            return true;
        case Native::Dividir: {
            const std::string text = call.Text(0);
            const std::string separator = call.Text(1);
            int list = heap.NewList();
            call.result = Value::Ref(Kind::Lista, list);
            std::vector<std::string> parts;
            // An empty separator would be found at every position without moving on, so the text
            // is returned whole as the list's single element.
            if (separator.empty()) {
                parts.push_back(text);
            } else {
                std::size_t at = 0;
                for (;;) {
                    std::size_t found = text.find(separator, at);
                    if (found == std::string::npos) {
                        parts.push_back(text.substr(at));
                        break;
                    }
                    parts.push_back(text.substr(at, found - at));
                    // Empty pieces are kept: splitting a,b, at the comma gives a, b and an empty
                    // text, because the rest after the last separator is added even when nothing
                    // is left.
                    at = found + separator.size();
                }
            }
            for (std::string& part : parts) {
                // The text is made before the list is looked up, as NewText adds to the heap's
                // objects and may move the list.
                int piece = heap.NewText(std::move(part));
                heap.objects[static_cast<std::size_t>(list)].items.push_back(
                    Value::Ref(Kind::Texto, piece));
            }
            return true;
        }
        case Native::TamanhoLista:
        case Native::TamanhoDicionario:
            call.result = Value::Integer(static_cast<std::int64_t>(call.Object(0).items.size()));
            return true;
        case Native::ContemLista:
        case Native::ListaPosicaoDe: {
            const std::vector<Value>& items = call.Object(0).items;
            // Stays -1 when nothing matches, which is what posicao_de returns; contem turns it
            // into falso. The first of several equal elements wins.
            std::int64_t found = -1;
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (SameValue(heap, items[i], args[1])) {
                    found = static_cast<std::int64_t>(i);
                    break;
                }
            }
            call.result =
                native == Native::ContemLista ? Value::Logical(found >= 0) : Value::Integer(found);
            return true;
        }
        case Native::ListaAdicionar: {
            call.hasResult = false;
            Value element = call.Take(1);
            HeapObject& list = call.Object(0);
            // The version counts changes to the container; a script reads it through lista.versao.
            ++list.version;
            list.items.push_back(element);
            return true;
        }
        case Native::ListaInserir: {
            call.hasResult = false;
            std::int64_t position = args[1].integer;
            HeapObject& list = call.Object(0);
            // A position equal to the size is allowed and appends. The element is taken from its
            // slot after this check, so on failure it is still released with the arguments.
            if (position < 0 || static_cast<std::uint64_t>(position) > list.items.size()) {
                vm.Fail(PositionMessage(list.items.size(), position));
                return false;
            }
            ++list.version;
            list.items.insert(list.items.begin() + position, call.Take(2));
            return true;
        }
        case Native::ListaRemover: {
            call.hasResult = false;
            std::int64_t position = args[1].integer;
            HeapObject& list = call.Object(0);
            if (position < 0 || static_cast<std::uint64_t>(position) >= list.items.size()) {
                vm.Fail(PositionMessage(list.items.size(), position));
                return false;
            }
            ++list.version;
            Value removed = list.items[static_cast<std::size_t>(position)];
            list.items.erase(list.items.begin() + position);
            heap.Drop(removed);
            return true;
        }
        case Native::ListaRemoverValor: {
            HeapObject& list = call.Object(0);
            call.result = Value::Logical(false);
            // Only the first match goes. When there is none, the list and its version stay as they
            // are and the result is falso.
            for (std::size_t i = 0; i < list.items.size(); ++i) {
                if (!SameValue(heap, list.items[i], args[1])) continue;
                Value removed = list.items[i];
                list.items.erase(list.items.begin() + static_cast<std::ptrdiff_t>(i));
                ++list.version;
                heap.Drop(removed);
                call.result = Value::Logical(true);
                break;
            }
            return true;
        }
        case Native::ListaLimpar: {
            call.hasResult = false;
            HeapObject& list = call.Object(0);
            ++list.version;
            std::vector<Value> items;
            // The list is already empty when its old elements are dropped, so releasing them
            // cannot meet it half cleared.
            items.swap(list.items);
            for (const Value& item : items) heap.Drop(item);
            return true;
        }
        case Native::ListaOrdenar: {
            call.hasResult = false;
            // Sorts a separate vector and moves it back. The values only change places, so no
            // reference is gained or lost; stable_sort keeps elements that compare equal in their
            // order.
            std::vector<Value> items = call.Object(0).items;
            std::stable_sort(items.begin(), items.end(), [&heap](const Value& a, const Value& b) {
                return CompareValues(heap, a, b) < 0;
            });
            HeapObject& list = call.Object(0);
            list.items = std::move(items);
            ++list.version;
            return true;
        }
        case Native::ListaInverter: {
            call.hasResult = false;
            HeapObject& list = call.Object(0);
            ++list.version;
            std::reverse(list.items.begin(), list.items.end());
            return true;
        }
        case Native::CopiarLista:
        case Native::CopiarDicionario:
        case Native::CopiarRegistro: {
            Value copy;
            if (!DeepCopy(vm, args[0], 0, copy)) return false;
            call.result = copy;
            return true;
        }
        case Native::ListaVersao:
            call.result = Value::Integer(static_cast<std::int64_t>(call.Object(0).version));
            return true;
        case Native::ContemDicionario:
        case Native::DicionarioObter:
        case Native::DicionarioRemover: {
            HeapObject& dict = call.Object(0);
            const std::size_t found = FindSameKey(heap, dict, args[1]);
            bool has = found < dict.keys.size();
            if (native == Native::ContemDicionario) {
                call.result = Value::Logical(has);
            } else if (native == Native::DicionarioObter) {
                call.result = has ? dict.items[found] : args[2];
                // The value now lives in the result as well as in the dictionary or the argument
                // slot, so it needs a second reference before the arguments are released.
                heap.Retain(call.result);
            } else {
                call.result = Value::Logical(has);
                if (has) {
                    ++dict.version;
                    // Key and value are saved before the pair is erased, so that both references
                    // can be given up afterwards.
                    Value key = dict.keys[found];
                    Value value = dict.items[found];
                    EraseKey(dict, found);
                    heap.Drop(key);
                    heap.Drop(value);
                }
            }
            return true;
        }
        case Native::DicionarioDefinir: {
            call.hasResult = false;
            HeapObject& dict = call.Object(0);
            const KeyPlace place = PlaceOfKey(heap, dict, args[1]);
            // The key exists: its stored copy stays and just the value is exchanged, so the key
            // argument is left for the normal release and the version does not change.
            if (place.order == 0) {
                Value old = dict.items[place.at];
                dict.items[place.at] = call.Take(2);
                heap.Drop(old);
                return true;
            }
            ++dict.version;
            Value key = call.Take(1);
            // The place found above is where the new key belongs in the key order, so lookups keep
            // working. Both references move from the arguments into the dictionary.
            InsertKey(dict, place.at, key, call.Take(2));
            return true;
        }
        case Native::DicionarioLimpar: {
            call.hasResult = false;
            HeapObject& dict = call.Object(0);
            ++dict.version;
            std::vector<Value> keys;
            std::vector<Value> items;
            keys.swap(dict.keys);
            items.swap(dict.items);
            for (const Value& key : keys) heap.Drop(key);
            for (const Value& item : items) heap.Drop(item);
            return true;
        }
        case Native::DicionarioChaves:
        case Native::DicionarioValores: {
            // Taken as a copy because building the list may add to the heap while the source
            // pointer is in use.
            std::vector<Value> source =
                native == Native::DicionarioChaves ? call.Object(0).keys : call.Object(0).items;
            call.result = vm.NewList(source.data(), static_cast<int>(source.size()));
            return true;
        }
        case Native::AbsInteiro: {
            std::int64_t v = args[0].integer;
            // The lowest 64-bit integer has no positive counterpart; negating it would overflow.
            if (v == std::numeric_limits<std::int64_t>::min()) {
                vm.Fail("a conta passou do que cabe num inteiro");
                return false;
            }
            call.result = Value::Integer(v < 0 ? -v : v);
            return true;
        }
        case Native::AbsReal: {
            float v = args[0].real;
            return call.Real(v < 0 ? -v : v);
        }
        case Native::Piso:
        case Native::Teto: {
            float v = args[0].real;
            if (std::isnan(v) || std::fabs(v) >= 8388608.0f) return call.Real(v);
            return call.Real(native == Native::Piso ? std::floor(v) : std::ceil(v));
        }
        case Native::Arredondar:
            return call.Real(RoundHalfAway(args[0].real));
        case Native::Raiz:
            // The square root of a negative number would give NaN, and Real does not test for it.
            if (args[0].real < 0) {
                vm.Fail("\"raiz\" de um numero negativo nao existe nos reais");
                return false;
            }
            return call.Real(std::sqrt(args[0].real));
        case Native::Potencia:
            // A power that comes back as infinity or NaN is turned into a fault by Checked.
            return call.Checked(quorin_libm_powf(args[0].real, args[1].real), "potencia");
        case Native::Exp:
            return call.Checked(quorin_libm_expf(args[0].real), "exp");
        case Native::Log:
            // NaN is neither greater than zero nor less or equal, so it goes on to Checked, which
            // reports it as a result that does not fit.
            if (!(args[0].real > 0)) {
                if (args[0].real <= 0) {
                    vm.Fail("\"log\" so existe para numeros maiores que zero");
                    return false;
                }
            }
            return call.Checked(quorin_libm_logf(args[0].real), "log");
        case Native::Seno:
            return call.Checked(quorin_libm_sinf(args[0].real), "seno");
        case Native::Cosseno:
            return call.Checked(quorin_libm_cosf(args[0].real), "cosseno");
        case Native::Tangente:
            return call.Checked(quorin_libm_tanf(args[0].real), "tangente");
        case Native::ArcoSeno:
        case Native::ArcoCosseno: {
            float v = args[0].real;
            bool sine = native == Native::ArcoSeno;
            if (v < -1.0f || v > 1.0f) {
                vm.Fail(sine ? "\"arco_seno\" so existe entre -1 e 1"
                             : "\"arco_cosseno\" so existe entre -1 e 1");
                return false;
            }
            return sine ? call.Checked(quorin_libm_asinf(v), "arco_seno")
                        : call.Checked(quorin_libm_acosf(v), "arco_cosseno");
        }
        case Native::ArcoTangente:
            return call.Checked(quorin_libm_atanf(args[0].real), "arco_tangente");
        case Native::ArcoTangente2:
            return call.Checked(quorin_libm_atan2f(args[0].real, args[1].real), "arco_tangente2");
        case Native::MaiorInteiro:
            call.result = args[0].integer < args[1].integer ? args[1] : args[0];
            return true;
        case Native::MenorInteiro:
            call.result = args[0].integer > args[1].integer ? args[1] : args[0];
            return true;
        // Any comparison with NaN is false, so the second argument is returned when either one is
        // NaN.
        case Native::MaiorReal:
            return call.Real(args[0].real > args[1].real ? args[0].real : args[1].real);
        case Native::MenorReal:
            return call.Real(args[0].real < args[1].real ? args[0].real : args[1].real);
        case Native::LimitarInteiro: {
            std::int64_t value = args[0].integer;
            std::int64_t low = args[1].integer;
            std::int64_t high = args[2].integer;
            // The upper bound is applied last and wins when the bounds are reversed: limitar(5,
            // 10, 3) raises 5 to 10 and then lowers it to 3.
            std::int64_t t = low < value ? value : low;
            call.result = Value::Integer(t > high ? high : t);
            return true;
        }
        case Native::LimitarReal: {
            float value = args[0].real;
            float low = args[1].real;
            float high = args[2].real;
            float t = low > value ? low : value;
            return call.Real(high < t ? high : t);
        }
        case Native::InterpolarReal: {
            // At fraction 0.25 the way from 10 to 20 gives 10 + 10 * 0.25 = 12.5. The fraction is
            // not limited, so 2 gives 30.
            float difference = args[1].real - args[0].real;
            float product = difference * args[2].real;
            return call.Checked(args[0].real + product, "interpolar");
        }
        case Native::InterpolarVetor2:
        case Native::InterpolarVetor3:
        case Native::InterpolarCor: {
            // Starts from the first value, which brings its kind along. The component count is
            // derived from the kind's number, and one out of range leaves the value unchanged.
            Value out = args[0];
            int n = static_cast<int>(out.kind) - 4;
            if (n < 0 || n > 4) n = 0;
            float fraction = args[2].real;
            for (int i = 0; i < n; ++i) {
                float difference = args[1].vec[i] - args[0].vec[i];
                float product = difference * fraction;
                out.vec[i] = args[0].vec[i] + product;
            }
            call.result = out;
            return true;
        }
        case Native::Distancia2:
            return call.Checked(Distance(args[0], args[1], 0, 1, -1), "distancia");
        case Native::Distancia3:
            return call.Checked(Distance(args[0], args[1], 0, 1, 2), "distancia");
        case Native::DistanciaPlana:
            // Three-component values are measured over axes 0 and 2, leaving out axis 1; otherwise
            // axes 0 and 1 are used.
            return call.Checked(args[0].kind == Kind::Vetor3 ? Distance(args[0], args[1], 0, 2, -1)
                                                             : Distance(args[0], args[1], 0, 1, -1),
                                "distancia");
        case Native::Normalizar2:
        case Native::Normalizar3: {
            int n = native == Native::Normalizar2 ? 2 : 3;
            Value out = args[0];
            float length = Length(out, n);
            // A vector of length 0 has no direction and is returned unchanged instead of being
            // divided by zero.
            if (length > 0) {
                for (int i = 0; i < n; ++i) out.vec[i] = out.vec[i] / length;
            }
            call.result = out;
            return true;
        }
        case Native::Comprimento2:
            return call.Checked(Length(args[0], 2), "comprimento");
        case Native::Comprimento3:
            return call.Checked(Length(args[0], 3), "comprimento");
        case Native::Aleatorio: {
            std::uint32_t x = DrawRandom(vm);
            // The upper 24 bits fit a float exactly, and the factor is 2 to the power -24, so the
            // result runs from 0 to 16777215/16777216 and never reaches 1.
            return call.Real(static_cast<float>(x >> 8) * 5.9604644775390625e-8f);
        }
        case Native::AleatorioInteiro: {
            std::int64_t from = args[0].integer;
            std::int64_t to = args[1].integer;
            // Reversed bounds give the first one, and no number is drawn.
            if (to < from) {
                vm.randomIncrement |= 1;
                call.result = Value::Integer(from);
                return true;
            }
            // Both ends count, so 1 to 6 has width 6. The 128-bit type is needed because the width
            // between two 64-bit integers can reach 2 to the 64th.
            unsigned __int128 width = static_cast<unsigned __int128>(static_cast<__int128>(to) -
                                                                     static_cast<__int128>(from)) +
                                      1;
            if (width > 4294967295u) {
                vm.Fail("\"aleatorio\" nao cobre um intervalo maior que 4 bilhoes");
                return false;
            }
            auto w = static_cast<std::uint64_t>(width);
            // Draws below the threshold are thrown away so that the rest divides evenly by the
            // width. For width 6 it is 4294967296 % 6 = 4, which leaves 4294967292 values,
            // 715827882 for each outcome.
            std::uint64_t threshold = (std::uint64_t{1} << 32) % w;
            std::uint32_t x = DrawRandom(vm);
            while (x < threshold) x = DrawRandom(vm);
            call.result = Value::Integer(from + static_cast<std::int64_t>(x % w));
            return true;
        }
        case Native::AleatorioReal: {
            std::uint32_t x = DrawRandom(vm);
            float u = static_cast<float>(x >> 8) * 5.9604644775390625e-8f;
            float difference = args[1].real - args[0].real;
            float product = u * difference;
            // Reversed bounds are accepted here: from 5 to 3 the difference is -2, and a fraction
            // of 0.5 gives 4.
            return call.Real(product + args[0].real);
        }
    }
    return false;
}

}  // namespace

const char* NativeName(Native native) {
    // A number outside the table yields a question mark instead of reading past its end.
    auto index = static_cast<std::uint16_t>(native);
    return index < NativeCount ? kNames[index] : "?";
}

bool Vm::CallNativeAt(Native native, std::uint64_t count) {
    // The stack must hold at least this many values; otherwise nothing is run or removed.
    if (count > stack.size()) return false;
    std::size_t first = stack.size() - count;
    NativeCall call{*this, stack.data() + first, count, Value(), true};
    bool ok = static_cast<std::uint16_t>(native) < NativeCount && RunNative(call, native);
    // Arguments are released after success and failure alike, and slots emptied by Take hold
    // nothing to release. The result is pushed after the resize and so lands where the first
    // argument was.
    for (std::uint64_t i = 0; i < count; ++i) ReleaseValue(heap, stack[first + i]);
    stack.resize(first);
    if (!ok) {
        heap.Drop(call.result);
        return false;
    }
    if (call.hasResult) stack.push_back(call.result);
    return true;
}

}  // namespace quorin::core::script
