/*
 * Evaluates one line of the code command in three layers. RunCode checks the length, records the
 * running character's HP and SP, and calls EvalParens. EvalParens replaces each parenthesised
 * group and each rand call with the decimal text of its value, recursing with a depth count.
 * EvalFlat then gives the flat text to cFlatEval, which splits it into tokens and folds operators
 * level by level. Each token keeps a pointer to what it read, so "=" can write back with that
 * token's width and range. Errors show a box and set the shared CodeError flag through Fail.
 */
#include "engine/script/Expr.h"

#include <cstring>
#include <vector>

#include "base/LoadTexts.h"
#include "base/Text.h"
#include "data/CharaDef.h"
#include "engine/Services.h"
#include "engine/script/StatusRef.h"

// A nested EvalParens that fails returns 0 and its caller carries on with that 0, so only
// RunCode's final check turns an error into a failed run.
int CodeError = 0;

namespace {

// Keyword tables; the index of a keyword is its position.
const char* const kFuncWords[] = {"rand"};
const char* const kOperatorWords[] = {"=", "+", "-", "*", "/", "%"};
// Level 0 folds first, then 1, then 2: "C1 = 2 + 3 * 4" becomes 3*4=12, then 2+12=14, then C1 gets
// 14.
const int kOperatorLevel[] = {2, 1, 1, 0, 0, 0};
const char* const kObjectWords[] = {"my", "tg", "tg1", "tg2", "tg3", "tg4", "pl", "sys"};
// The first eight words are character variables; the rest map to a status kind of their index
// minus 7, so "hp" (8) becomes kind 1.
const char* const kStatusWords[] = {"v1",    "v2",  "v3",  "v4",   "v5",   "v6",   "v7",   "v8",
                                    "hp",    "sp",  "mhp", "msp",  "cid",  "z",    "mark", "sight",
                                    "power", "imp", "def", "impd", "stop", "getsc"};
const char* const kSystemWords[] = {"time", "scrlx", "scrly", "score", "life"};

enum { kOpAssign = 0, kOpAdd, kOpSub, kOpMul, kOpDiv, kOpMod };
enum { kObjMy = 0, kObjTg, kObjTg1, kObjTg2, kObjTg3, kObjTg4, kObjPl, kObjSys };
// These values must stay equal to the positions of "hp", "sp", "mhp", "msp" and "sight" in
// kStatusWords.
enum { kWordHp = 8, kWordSp, kWordMaxHp, kWordMaxSp, kWordSight = 15 };
// Same numbering as the m_nKind comment in cExprToken.
enum { kTokConst = 0, kTokVar, kTokStatus, kTokSystem, kTokOp };

// Error texts (code page 932).
// "")"が見つかりません！"
const char kErrNoCloseParen[] = "\x22)\x22\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81I";
// "関数 %s で")"が見つかりません！"
const char kErrCallNotClosed[] =
    "\x8A\xD6\x90\x94 %s \x82\xC5\x22)\x22\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81I";
// "関数 %s の引数が不正です！"
const char kErrBadArgs[] = "\x8A\xD6\x90\x94 %s \x82\xCC\x88\xF8\x90\x94\x82\xAA\x95s\x90\xB3\x82\xC5\x82\xB7\x81I";
// "オブジェクト "%s." が認識できません！"
const char kErrBadObject[] =
    "\x83I\x83u\x83W\x83\x46\x83N\x83g \x22%s.\x22 \x82\xAA\x94\x46\x8E\xAF\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1"
    "\x81I";
// "代入先が不正です！"
const char kErrBadAssign[] = "\x91\xE3\x93\xFC\x90\xE6\x82\xAA\x95s\x90\xB3\x82\xC5\x82\xB7\x81I";
// "0除算が行われました！(%s)"
const char kErrDivZero[] = "0\x8F\x9C\x8EZ\x82\xAA\x8Ds\x82\xED\x82\xEA\x82\xDC\x82\xB5\x82\xBD\x81I(%s)";
// "演算子の前後に値がありません！(%s)"
const char kErrMissingOperand[] =
    "\x89\x89\x8EZ\x8Eq\x82\xCC\x91O\x8C\xE3\x82\xC9\x92l\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81I(%s)";
// "変数の番号が範囲外です！(%s)"
const char kErrVarIndex[] =
    "\x95\xCF\x90\x94\x82\xCC\x94\xD4\x8D\x86\x82\xAA\x94\xCD\x88\xCD\x8AO\x82\xC5\x82\xB7\x81I(%s)";
// "コードが長すぎます！"
const char kErrTooLong[] = "\x83R\x81[\x83h\x82\xAA\x92\xB7\x82\xB7\x82\xAC\x82\xDC\x82\xB7\x81I";
// "括弧の入れ子が深すぎます！"
const char kErrTooDeep[] =
    "\x8A\x87\x8C\xCA\x82\xCC\x93\xFC\x82\xEA\x8Eq\x82\xAA\x90[\x82\xB7\x82\xAC\x82\xDC\x82\xB7\x81I";

template <size_t N>
int FindWord(const char* const (&table)[N], const std::string& word) {
  for (size_t i = 0; i < N; ++i)
    if (word == table[i]) return static_cast<int>(i);
  return -1;
}

// Error boxes go to the application through the engine's error seam.
void Box(const std::string& text) { ErrorReporter().ErrorBox(text, kErrorBoxCaption); }

// Returning 0 lets both int and bool functions write "return Fail();", since 0 converts to false.
int Fail() {
  CodeError = 1;
  return 0;
}

// Leading sign and digits, saturating at the 32-bit bounds; 0 when the text
// does not start with a number.
int64_t LeadingNumber(const char* p) {
  // Magnitude is capped at 2147483648 while reading so long digit runs cannot overflow;
  // "-2147483648" gives INT32_MIN, "99999999999" gives INT32_MAX, "12ab" gives 12 and "ab" gives
  // 0.
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > 2147483648LL) value = 2147483648LL;
  }
  value = negative ? -value : value;
  if (value > INT32_MAX) value = INT32_MAX;
  return value;
}

// Keeps the low 32 bits as two's complement: 2147483647 + 1 becomes -2147483648.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Results replace operands as constants, which have no target, so a result can never be assigned
// to.
cExprToken Constant(int32_t value) {
  cExprToken t;
  t.m_nKind = kTokConst;
  t.m_nValue = value;
  return t;
}

int32_t ClampTo(int64_t v, int min, int max) {
  if (v < min) return min;
  if (v > max) return max;
  return static_cast<int32_t>(v);
}

// A status or system token reads and writes where `ref` points, within its range.
void TakeRef(cExprToken& t, const cStatusRef& ref, void* owner) {
  // Range and target are copied so Assign needs no lookup. The value is read while tokenising, so
  // a later read of the same target in one text sees the value from before any assignment in that
  // text.
  t.m_pOwner = owner;
  t.m_pTarget = ref.m_pTarget;
  t.m_nWidth = ref.m_nWidth;
  t.m_nMin = ref.m_nMin;
  t.m_nMax = ref.m_nMax;
  t.m_nValue = ReadStatus(ref);
}

// Holds references to the world and text, so it must not outlive the EvalFlat call that builds it.
class cFlatEval {
 public:
  cFlatEval(cScriptWorld& world, const std::string& text, void* chara) : w_(world), text_(text), chara_(chara) {}

  int Run() {
    if (!Tokenise()) return 0;
    // Every operator needs an operand on each side; a malformed list is
    // refused before anything is assigned.
    for (size_t i = 0; i < tokens_.size(); ++i) {
      if (tokens_[i].m_nKind != kTokOp) continue;
      // Adjacent operators are refused too: "3 + - 2" fails, while "-2" written as one word is a
      // negative constant.
      if (i == 0 || i + 1 >= tokens_.size() || tokens_[i - 1].m_nKind == kTokOp || tokens_[i + 1].m_nKind == kTokOp) {
        Box(FormatString(kErrMissingOperand, text_.c_str()));
        return Fail();
      }
    }
    bool operated = false;
    int32_t last = 0;
    for (int level = 0; level <= 2; ++level) {
      for (;;) {
        size_t i = 0;
        while (i < tokens_.size() && !(tokens_[i].m_nKind == kTokOp && kOperatorLevel[tokens_[i].m_nOp] == level)) ++i;
        if (i == tokens_.size()) break;
        int32_t result = 0;
        if (!Combine(tokens_[i - 1], tokens_[i].m_nOp, tokens_[i + 1], result)) return 0;
        // The left operand is overwritten below, so operands and operators still alternate and the
        // neighbours of the next operator stay valid.
        tokens_.erase(tokens_.begin() + static_cast<long>(i), tokens_.begin() + static_cast<long>(i) + 2);
        tokens_[i - 1] = Constant(result);
        last = result;
        operated = true;
      }
    }
    if (operated) return last;
    // With no operator the last token is the value: "5 7" gives 7, "hp" gives the current HP, and
    // an empty text gives 0.
    return tokens_.empty() ? 0 : tokens_.back().m_nValue;
  }

 private:
  // Words end at a space, a dot or the end of the text; a word before a dot names the object of
  // the next token, as in "tg.hp".
  bool Tokenise() {
    std::string word;
    int object = -1;
    bool tokenSinceDot = false;
    for (size_t i = 0; i <= text_.size(); ++i) {
      char c = i < text_.size() ? text_[i] : '\0';
      if (c != ' ' && c != '.' && c != '\0') {
        word += c;
        continue;
      }
      if (c == '.') {
        int found = FindWord(kObjectWords, word);
        if (found >= 0) {
          object = found;
        } else if (!tokenSinceDot) {
          Box(FormatString(kErrBadObject, word.c_str()));
          return Fail();
        }
        word.clear();
        tokenSinceDot = false;
        continue;
      }
      // Runs of spaces give empty words, which are skipped.
      if (word.empty()) continue;
      if (!AddToken(word, object)) return false;
      object = -1;
      word.clear();
      tokenSinceDot = true;
    }
    return true;
  }

  // Recognition order is operator, then variable by first letter, status word, system word, and
  // finally a number, so a misspelt name reads as a constant 0 rather than an error.
  bool AddToken(const std::string& word, int object) {
    cExprToken t;
    int op = FindWord(kOperatorWords, word);
    if (op >= 0) {
      t.m_nKind = kTokOp;
      t.m_nOp = op;
      tokens_.push_back(t);
      return true;
    }
    void* owner = chara_;
    switch (object) {
      case kObjTg:
      case kObjTg1:
      case kObjTg2:
      case kObjTg3:
      case kObjTg4:
        // "tg" and "tg1" both read slot 0; "tg2" to "tg4" read slots 1 to 3.
        owner = w_.Target(chara_, object == kObjTg ? 0 : object - kObjTg1);
        if (!owner) return Fail();  // an empty target slot: no message
        break;
      case kObjPl:
        owner = w_.Hero();
        if (!owner) return Fail();
        break;
      case kObjSys: owner = nullptr; break;
      default: break;
    }
    // Any word starting with "C" or "S" is a variable: "C12" is common variable 12, while "Cx"
    // reads index 0.
    if (word[0] == 'C' || word[0] == 'S') {
      int64_t n = LeadingNumber(word.c_str() + 1);
      bool common = word[0] == 'C';
      int32_t* list = common ? w_.CommonVars() : w_.StageVars();
      int count = common ? w_.CommonVarCount() : w_.StageVarCount();
      // "S-1" is refused, and so is any "S" word when the world has no stage variable list.
      if (!list || n < 0 || n >= count) {
        Box(FormatString(kErrVarIndex, word.c_str()));
        return Fail();
      }
      t.m_nKind = kTokVar;
      // Variable tokens keep the default range -999999..999999 and width 4, so "C1 = 5000000"
      // stores 999999.
      t.m_pTarget = &list[n];
      t.m_nValue = list[n];
      tokens_.push_back(t);
      return true;
    }
    int status = FindWord(kStatusWords, word);
    if (status >= 0) {
      // A status needs a character: "sys" has none.
      cScriptChara view = w_.View(owner);
      if (!view) return Fail();
      // "v3" (index 2) reads character variable 3; "getsc" (21) reads status kind 14.
      cStatusRef ref = status < 8 ? CharaStatusRef(view, kStatusVar, status + 1) : CharaStatusRef(view, status - 7, 0);
      if (!ref) {
        Box(FormatString(kErrVarIndex, word.c_str()));
        return Fail();
      }
      // Max HP and SP cannot be set below 1; Assign then brings current HP or SP into the new
      // range.
      if (status == kWordMaxHp || status == kWordMaxSp) ref.m_nMin = 1;
      t.m_nKind = kTokStatus;
      t.m_nStatus = status;
      TakeRef(t, ref, owner);
      tokens_.push_back(t);
      return true;
    }
    int system = FindWord(kSystemWords, word);
    if (system >= 0) {
      cStatusRef ref = SystemRef(w_, system);
      t.m_nKind = kTokSystem;
      t.m_nSystem = system;
      TakeRef(t, ref, owner);
      if (system == kSystemLives && t.m_nValue == kUnlimitedLives) {
        // Unlimited lives read as 0 and an assignment keeps them unlimited.
        t.m_nValue = 0;
        t.m_nMin = t.m_nMax = kUnlimitedLives;
      }
      tokens_.push_back(t);
      return true;
    }
    // Texts produced by EvalParens, such as "5", land here as constants.
    tokens_.push_back(Constant(static_cast<int32_t>(LeadingNumber(word.c_str()))));
    return true;
  }

  bool Combine(const cExprToken& l, int op, const cExprToken& r, int32_t& result) {
    // Widening to 64 bits makes sums and products exact before Wrap keeps the low 32 bits.
    const int64_t a = l.m_nValue;
    const int64_t b = r.m_nValue;
    switch (op) {
      case kOpAdd: result = Wrap(a + b); return true;
      case kOpSub: result = Wrap(a - b); return true;
      case kOpMul: result = Wrap(a * b); return true;
      case kOpDiv:
      case kOpMod:
        if (b == 0) {
          Box(FormatString(kErrDivZero, text_.c_str()));
          return Fail();
        }
        // In 64 bits INT_MIN / -1 wraps back to INT_MIN and INT_MIN % -1 is 0.
        result = Wrap(op == kOpDiv ? a / b : a % b);
        return true;
      case kOpAssign: return Assign(l, r.m_nValue, result);
      default: return Fail();
    }
  }

  bool Assign(const cExprToken& l, int32_t value, int32_t& result) {
    if (!l.m_pTarget) {
      Box(kErrBadAssign);
      return Fail();
    }
    // The clamped value is both what is stored and what the expression yields: "mhp = 0" stores
    // and returns 1.
    result = ClampTo(value, l.m_nMin, l.m_nMax);
    cStatusRef ref;
    ref.m_pTarget = l.m_pTarget;
    ref.m_nWidth = l.m_nWidth;
    WriteStatus(ref, result);
    if (l.m_nKind == kTokStatus) {
      cScriptChara owner = w_.View(l.m_pOwner);
      switch (l.m_nStatus) {
        case kWordHp:
          // Only another character's HP drop asks for a death check; the running character's own
          // change goes to its gauge in RunCode.
          if (l.m_pOwner != chara_ && *owner.m_pHp < 1) w_.RequestDeathCheck();
          break;
        // With HP 80, "mhp = 50" lowers HP to 50; HP 0 is raised to 1.
        case kWordMaxHp: *owner.m_pHp = ClampTo(*owner.m_pHp, 1, result); break;
        case kWordMaxSp: *owner.m_pSp = ClampTo(*owner.m_pSp, 1, result); break;
        case kWordSight:
          if (owner.m_bHero) w_.SetHeroSight(l.m_pOwner, result);
          break;
        default: break;
      }
    } else if (l.m_nKind == kTokSystem && (l.m_nSystem == kSystemScrollX || l.m_nSystem == kSystemScrollY)) {
      // Axis 0 is "scrlx", axis 1 is "scrly".
      w_.SetAutoSpeed(l.m_nSystem == kSystemScrollX ? 0 : 1, result);
    }
    return true;
  }

  cScriptWorld& w_;
  const std::string& text_;
  void* chara_;
  std::vector<cExprToken> tokens_;
};

// Finds the ")" that closes the "(" before `from`; npos when the text ends first.
size_t MatchingParen(const std::string& s, size_t from) {
  // Depth starts at 1 because the "(" just before `from` is already open; in "(a(b)c)" the last
  // ")" is returned.
  int depth = 1;
  for (size_t i = from; i < s.size(); ++i) {
    if (s[i] == '(') ++depth;
    if (s[i] == ')' && --depth == 0) return i;
  }
  return std::string::npos;
}

}  // namespace

int EvalFlat(cScriptWorld& world, const std::string& text, void* chara) { return cFlatEval(world, text, chara).Run(); }

// wordStart marks where the current space-separated word begins: a "(" there opens a group, a "("
// after letters may be a call.
int EvalParens(cScriptWorld& world, const std::string& text, void* chara, int depth) {
  if (depth > kMaxCodeDepth) {
    Box(kErrTooDeep);
    return Fail();
  }
  std::string s = text;
  size_t wordStart = 0;
  size_t pos = 0;
  while (pos <= s.size()) {
    char c = pos < s.size() ? s[pos] : '\0';
    if (c == ' ') {
      wordStart = ++pos;
      continue;
    }
    if (c != '(') {
      ++pos;
      continue;
    }
    if (pos == wordStart) {
      // A group: evaluate it and put its value in its place.
      size_t close = MatchingParen(s, pos + 1);
      if (close == std::string::npos) {
        Box(kErrNoCloseParen);
        return Fail();
      }
      int value = EvalParens(world, s.substr(pos + 1, close - pos - 1), chara, depth + 1);
      // The text is rebuilt with the number and rescanned from wordStart: "C1 = (2 + 3) * 4"
      // becomes "C1 = 5 * 4".
      s = s.substr(0, wordStart) + std::to_string(value) + s.substr(close + 1);
      pos = wordStart;
      continue;
    }
    std::string name = s.substr(wordStart, pos - wordStart);
    if (FindWord(kFuncWords, name) < 0) {
      ++pos;  // not a function: the word is left for EvalFlat
      continue;
    }
    std::vector<int> args;
    std::string arg;
    int nest = 0;
    size_t close = std::string::npos;
    // Commas split arguments only outside inner parentheses, so "rand(1,(2+3))" gives two
    // arguments.
    for (size_t i = pos + 1; i < s.size(); ++i) {
      char a = s[i];
      if (a == '(') {
        ++nest;
        arg += a;
      } else if (nest == 0 && (a == ',' || a == ')')) {
        // Each argument is a full expression evaluated one level deeper; empty arguments are
        // skipped, so "rand(,6)" has one argument and is refused.
        if (!arg.empty()) args.push_back(EvalParens(world, arg, chara, depth + 1));
        arg.clear();
        if (a == ')') {
          close = i;
          break;
        }
      } else {
        if (a == ')') --nest;
        arg += a;
      }
    }
    if (close == std::string::npos) {
      Box(FormatString(kErrCallNotClosed, name.c_str()));
      return Fail();
    }
    if (args.size() != 2) {
      Box(FormatString(kErrBadArgs, name.c_str()));
      return Fail();
    }
    int value = Random(args[0], args[1]);
    s = s.substr(0, wordStart) + std::to_string(value) + s.substr(close + 1);
    pos = wordStart;
  }
  // All groups and calls are now numbers in the text.
  return EvalFlat(world, s, chara);
}

// Assignments made before an error stay, but the gauges only start after a clean run.
int RunCode(cScriptWorld& world, const std::string& text, void* chara) {
  CodeError = 0;
  if (text.size() > kMaxCodeLength) {
    Box(kErrTooLong);
    return Fail();
  }
  cScriptChara self = world.View(chara);
  // Without a character the view has no HP or SP pointers and no gauge is started.
  const int32_t hp = self.m_pHp ? *self.m_pHp : 0;
  const int32_t sp = self.m_pSp ? *self.m_pSp : 0;
  EvalParens(world, text, chara);
  if (CodeError) return 0;
  // HP from 100 to 70 starts the HP gauge with -30.
  if (self.m_pHp && *self.m_pHp != hp) world.StartHpGauge(chara, *self.m_pHp - hp);
  if (self.m_pSp && *self.m_pSp != sp) world.StartSpGauge(chara, *self.m_pSp - sp);
  return 1;
}
