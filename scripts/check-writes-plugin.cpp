// A g++ plugin that records, in each object it compiles, the calls of our
// code that may change a file by its path, as the compiler resolved them:
// the callee's full name whatever alias, using-declaration or argument-
// dependent lookup named it, the overload taken, and each argument's value
// where the compiler knows it (a flag, a mode, a literal). scripts/check-writes
// judges them; the rules live there, so that this stays a plain recorder.
//
// The records go into a section that the linker leaves out of every program
// (SHF_EXCLUDE), so that they travel with the object: a compiler cache that
// gives back an object gives back its records, and an object that is up to
// date has records that are.
//
// Arguments: root=<source folder> (only calls located beneath it are kept,
// named relative to it), own=<header>:<header> (headers beneath the root
// whose functions are path writers of our own).
#include "gcc-plugin.h"
#include "plugin-version.h"

#include "tree.h"
#include "cp/cp-tree.h"
#include "c-family/c-common.h"
#include "diagnostic.h"
#include "output.h"
#include "stringpool.h"

#include <set>
#include <string>
#include <unordered_map>
#include <vector>

int plugin_is_GPL_compatible;

namespace {

std::string root;
std::vector<std::string> ownHeaders;
std::set<std::string> records;
std::set<std::string> seenFiles;
tree currentFunction;
// Where a node that carries no place of its own is: its parent's place
// (a call returning a class is made without one, inside an expression
// that has it).
hash_map<tree, location_t>* inherited;

// The classes of the libraries whose members can change a file by its path
// (a member of one derived from QIODevice counts too).
const std::set<std::string> fileClasses = {
    "basic_ofstream", "basic_ifstream", "basic_fstream", "basic_filebuf",
    "QDir", "QTemporaryDir", "QLockFile", "QSettings", "QImage", "QPixmap", "QPicture", "QImageWriter",
    "QPdfWriter", "QTextDocumentWriter", "QLocalServer", "QFileSystemModel", "QSvgGenerator", "QPrinter",
    "QMediaRecorder", "QImageCapture"};

// A path with its "." and ".." steps taken, as an include relative to its
// file names the header.
std::string lexicallyNormal(const std::string& path) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string normal;
  for (const std::string& part : parts) normal += "/" + part;
  return normal;
}

// A file's path beneath the root, or "" for one outside. The compiler
// keeps one copy of each file's name, so the answer is kept by its address.
const std::string& relativeToRoot(const char* file) {
  static std::unordered_map<const char*, std::string> known;
  const auto found = known.find(file);
  if (found != known.end()) return found->second;
  std::string& relative = known[file];
  if (file == nullptr || file[0] != '/') return relative;
  const std::string path = lexicallyNormal(file);
  if (path.compare(0, root.size(), root) == 0 && path.size() > root.size() && path[root.size()] == '/')
    relative = path.substr(root.size() + 1);
  return relative;
}

std::string identifier(tree name) { return name && TREE_CODE(name) == IDENTIFIER_NODE ? IDENTIFIER_POINTER(name) : ""; }

std::string className(tree type) { return identifier(TYPE_IDENTIFIER(TYPE_MAIN_VARIANT(type))); }

// The scopes of a declaration, outermost first, without inline and
// anonymous namespaces (std::filesystem::__cxx11 is std::filesystem).
std::string scopeOf(tree context) {
  std::string scope;
  for (; context && TREE_CODE(context) != TRANSLATION_UNIT_DECL;) {
    std::string part;
    if (TREE_CODE(context) == NAMESPACE_DECL) {
      if (context == global_namespace) break;
      if (!DECL_NAMESPACE_INLINE_P(context) && DECL_NAME(context) && !IDENTIFIER_ANON_P(DECL_NAME(context)))
        part = identifier(DECL_NAME(context));
      context = CP_DECL_CONTEXT(context);
    } else if (TYPE_P(context)) {
      part = className(context);
      context = TYPE_CONTEXT(context) ? TYPE_CONTEXT(context) : NULL_TREE;
    } else {
      context = DECL_CONTEXT(context);
    }
    if (!part.empty()) scope = part + "::" + scope;
  }
  return scope;
}

std::string nameOf(tree fn) {
  // A constructor is named by its class.
  const std::string leaf = DECL_CONSTRUCTOR_P(fn) ? className(DECL_CONTEXT(fn)) : identifier(DECL_NAME(fn));
  return scopeOf(DECL_CONTEXT(fn)) + leaf;
}

bool derivesFromDevice(tree type) {
  if (!CLASS_TYPE_P(type) || !TYPE_BINFO(type)) return false;
  if (className(type) == "QIODevice") return true;
  tree binfo = TYPE_BINFO(type);
  for (unsigned i = 0; i < BINFO_N_BASE_BINFOS(binfo); ++i)
    if (derivesFromDevice(BINFO_TYPE(BINFO_BASE_BINFO(binfo, i)))) return true;
  return false;
}

bool inNamespace(tree fn, const char* inner, const char* outer) {
  tree context = CP_DECL_CONTEXT(fn);
  while (context && TREE_CODE(context) == NAMESPACE_DECL && DECL_NAMESPACE_INLINE_P(context))
    context = CP_DECL_CONTEXT(context);
  if (!context || TREE_CODE(context) != NAMESPACE_DECL || identifier(DECL_NAME(context)) != inner) return false;
  tree parent = CP_DECL_CONTEXT(context);
  return parent && TREE_CODE(parent) == NAMESPACE_DECL && identifier(DECL_NAME(parent)) == outer;
}

bool interesting(tree fn) {
  if (!fn || TREE_CODE(fn) != FUNCTION_DECL || DECL_DESTRUCTOR_P(fn)) return false;
  const std::string& declaredIn = relativeToRoot(DECL_SOURCE_FILE(fn));
  if (!declaredIn.empty()) {
    for (const std::string& header : ownHeaders)
      if (declaredIn == header) return true;
    return false;
  }
  if (DECL_EXTERN_C_P(fn)) return true;
  if (inNamespace(fn, "filesystem", "std")) return true;
  tree context = DECL_CONTEXT(fn);
  if (!context || !CLASS_TYPE_P(context)) return false;
  return fileClasses.count(className(context)) > 0 || derivesFromDevice(context);
}

// A short spelling of a parameter's type: the class or enum's own name,
// "*" for a pointer, references and qualifiers dropped.
std::string typeText(tree type) {
  if (!type) return "?";
  if (TREE_CODE(type) == REFERENCE_TYPE) return typeText(TREE_TYPE(type));
  if (TREE_CODE(type) == POINTER_TYPE) return typeText(TREE_TYPE(type)) + "*";
  if (TREE_CODE(type) == RECORD_TYPE || TREE_CODE(type) == UNION_TYPE || TREE_CODE(type) == ENUMERAL_TYPE)
    return className(type);
  if (TREE_CODE(type) == INTEGER_TYPE)
    return TYPE_MAIN_VARIANT(type) == char_type_node ? "char" : TYPE_UNSIGNED(type) ? "unsigned" : "int";
  if (TREE_CODE(type) == BOOLEAN_TYPE) return "bool";
  if (TREE_CODE(type) == REAL_TYPE) return "real";
  if (TREE_CODE(type) == VOID_TYPE) return "void";
  return "other";
}

std::string parametersOf(tree fn) {
  std::string text;
  tree parameters = TYPE_ARG_TYPES(TREE_TYPE(fn));
  if (DECL_NONSTATIC_MEMBER_FUNCTION_P(fn) && parameters) parameters = TREE_CHAIN(parameters);
  // A constructor of a class with virtual bases takes a hidden one more.
  if (DECL_CONSTRUCTOR_P(fn) && DECL_HAS_IN_CHARGE_PARM_P(fn) && parameters) parameters = TREE_CHAIN(parameters);
  for (; parameters && TREE_VALUE(parameters) != void_type_node; parameters = TREE_CHAIN(parameters)) {
    if (!text.empty()) text += ",";
    text += typeText(TREE_VALUE(parameters));
  }
  if (!parameters) text += text.empty() ? "..." : ",...";
  return text;
}

tree stripped(tree value) {
  while (value && (CONVERT_EXPR_P(value) || TREE_CODE(value) == NON_LVALUE_EXPR || TREE_CODE(value) == VIEW_CONVERT_EXPR))
    value = TREE_OPERAND(value, 0);
  return value;
}

std::string escaped(const char* text, int length) {
  std::string out;
  for (int i = 0; i < length && text[i]; ++i) {
    const unsigned char c = text[i];
    if (c < 0x20 || c == '\\' || c == ',' || c == '\t' || c >= 0x7f) {
      char hex[5];
      snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += char(c);
    }
  }
  return out;
}

// An argument's value where the compiler knows it: "i<number>" for an
// integer, an enumerator or a flags object holding one, "s<text>" for a
// string literal, "?" for anything else.
std::string valueText(tree argument) {
  tree value = stripped(argument);
  if (!value) return "?";
  if (TREE_CODE(value) == ADDR_EXPR) {
    tree pointed = stripped(TREE_OPERAND(value, 0));
    if (pointed && TREE_CODE(pointed) == ARRAY_REF) pointed = stripped(TREE_OPERAND(pointed, 0));
    if (pointed && TREE_CODE(pointed) == STRING_CST)
      return "s" + escaped(TREE_STRING_POINTER(pointed), TREE_STRING_LENGTH(pointed));
  }
  if (TREE_CODE(value) == STRING_CST) return "s" + escaped(TREE_STRING_POINTER(value), TREE_STRING_LENGTH(value));
  if (TREE_CODE(value) == TARGET_EXPR) value = stripped(TARGET_EXPR_INITIAL(value));
  tree constant = TREE_CODE(value) == INTEGER_CST ? value : maybe_constant_value(value);
  constant = stripped(constant);
  // A flags object: the one integer its constructor holds.
  for (;;) {
    if (constant && TREE_CODE(constant) == TARGET_EXPR)
      constant = stripped(TARGET_EXPR_INITIAL(constant));
    else if (constant && TREE_CODE(constant) == CONSTRUCTOR && CONSTRUCTOR_NELTS(constant) == 1)
      constant = stripped(CONSTRUCTOR_ELT(constant, 0)->value);
    else
      break;
  }
  if (constant && TREE_CODE(constant) == INTEGER_CST && tree_fits_shwi_p(constant))
    return "i" + std::to_string(tree_to_shwi(constant));
  return "?";
}

// A virtual call names its function by its place in the table of the
// object's static class.
tree virtualCallee(tree reference) {
  tree object = OBJ_TYPE_REF_OBJECT(reference);
  if (!object || !POINTER_TYPE_P(TREE_TYPE(object))) return NULL_TREE;
  tree type = TREE_TYPE(TREE_TYPE(object));
  if (!CLASS_TYPE_P(type) || !TYPE_BINFO(type) || !tree_fits_shwi_p(OBJ_TYPE_REF_TOKEN(reference))) return NULL_TREE;
  const HOST_WIDE_INT token = tree_to_shwi(OBJ_TYPE_REF_TOKEN(reference));
  for (tree entry = BINFO_VIRTUALS(TYPE_BINFO(type)); entry; entry = TREE_CHAIN(entry)) {
    tree fn = BV_FN(entry);
    if (DECL_VINDEX(fn) && TREE_CODE(DECL_VINDEX(fn)) == INTEGER_CST && tree_fits_shwi_p(DECL_VINDEX(fn)) &&
        tree_to_shwi(DECL_VINDEX(fn)) == token)
      return fn;
  }
  return NULL_TREE;
}

// The function a call calls; `reference` is the address it calls through,
// which is no address taken.
tree calleeOf(tree call, tree* reference) {
  tree fn = stripped(TREE_CODE(call) == AGGR_INIT_EXPR ? AGGR_INIT_EXPR_FN(call) : CALL_EXPR_FN(call));
  *reference = fn;
  if (!fn) return NULL_TREE;  // an internal function
  if (TREE_CODE(fn) == ADDR_EXPR) return TREE_OPERAND(fn, 0);
  if (TREE_CODE(fn) == FUNCTION_DECL) return fn;
  if (TREE_CODE(fn) == OBJ_TYPE_REF) return virtualCallee(fn);
  return NULL_TREE;
}

// Where a call is in our sources: the line its macro was used on, if any.
location_t locationOf(tree node) {
  if (EXPR_HAS_LOCATION(node)) return EXPR_LOCATION(node);
  location_t* parent = inherited->get(node);
  return parent ? *parent : UNKNOWN_LOCATION;
}

bool placeOf(tree node, std::string* file, int* line) {
  location_t location = locationOf(node);
  if (location == UNKNOWN_LOCATION) location = DECL_SOURCE_LOCATION(currentFunction);
  location = linemap_resolve_location(line_table, location, LRK_MACRO_EXPANSION_POINT, nullptr);
  const expanded_location place = expand_location(location);
  *file = relativeToRoot(place.file);
  *line = place.line;
  return !file->empty();
}

std::string functionId() {
  const expanded_location place = expand_location(DECL_SOURCE_LOCATION(currentFunction));
  const std::string& file = relativeToRoot(place.file);
  return (file.empty() ? std::string("?") : file) + ":" + std::to_string(place.line);
}

void record(tree node, char kind, tree fn, const std::vector<tree>& arguments) {
  std::string file;
  int line = 0;
  if (!placeOf(node, &file, &line)) return;
  std::string values;
  for (tree argument : arguments) values += (values.empty() ? "" : ",") + valueText(argument);
  records.insert(file + "\t" + std::to_string(line) + "\t" + kind + "\t" + nameOf(fn) + "\t" + parametersOf(fn) +
                 "\t" + values + "\t" + functionId());
}

tree visit(tree* node, int* walkSubtrees, void* data) {
  auto* callees = static_cast<hash_set<tree>*>(data);
  tree t = *node;
  if (TYPE_P(t)) {
    *walkSubtrees = 0;
    return NULL_TREE;
  }
  // A block's variables' initializers are walked from the block, not from
  // their declarations: a constant there (a member's address) is placed at
  // its variable.
  if (TREE_CODE(t) == BIND_EXPR)
    for (tree variable = BIND_EXPR_VARS(t); variable; variable = DECL_CHAIN(variable))
      if (VAR_P(variable) && DECL_INITIAL(variable) && !inherited->get(DECL_INITIAL(variable)))
        inherited->put(DECL_INITIAL(variable), DECL_SOURCE_LOCATION(variable));
  if (EXPR_P(t)) {
    const location_t here = locationOf(t);
    if (here != UNKNOWN_LOCATION)
      for (int i = 0; i < TREE_OPERAND_LENGTH(t); ++i) {
        tree operand = TREE_OPERAND(t, i);
        // A member's address is a constant, which has no place of its own.
        const bool placeless = operand && (EXPR_P(operand) || TREE_CODE(operand) == PTRMEM_CST);
        if (placeless && !EXPR_HAS_LOCATION(operand) && !inherited->get(operand)) inherited->put(operand, here);
      }
  }
  if (TREE_CODE(t) == CALL_EXPR || TREE_CODE(t) == AGGR_INIT_EXPR) {
    tree reference;
    tree fn = calleeOf(t, &reference);
    if (reference) callees->add(reference);
    if (interesting(fn)) {
      std::vector<tree> arguments;
      const bool aggregate = TREE_CODE(t) == AGGR_INIT_EXPR;
      const int count = aggregate ? aggr_init_expr_nargs(t) : call_expr_nargs(t);
      int first = DECL_NONSTATIC_MEMBER_FUNCTION_P(fn) ? 1 : 0;
      if (DECL_CONSTRUCTOR_P(fn) && DECL_HAS_IN_CHARGE_PARM_P(fn)) ++first;
      for (int i = first; i < count; ++i)
        arguments.push_back(aggregate ? AGGR_INIT_EXPR_ARG(t, i) : CALL_EXPR_ARG(t, i));
      record(t, 'c', fn, arguments);
    }
  } else if (TREE_CODE(t) == ADDR_EXPR && !callees->contains(t) &&
             TREE_CODE(TREE_OPERAND(t, 0)) == FUNCTION_DECL && interesting(TREE_OPERAND(t, 0))) {
    // A function taken by its address may be called with any arguments.
    record(t, 'a', TREE_OPERAND(t, 0), {});
  } else if (TREE_CODE(t) == PTRMEM_CST && TREE_CODE(PTRMEM_CST_MEMBER(t)) == FUNCTION_DECL &&
             interesting(PTRMEM_CST_MEMBER(t))) {
    // So may a member taken by its address, called as (object.*member)(...).
    record(t, 'a', PTRMEM_CST_MEMBER(t), {});
  }
  return NULL_TREE;
}

void onFunction(void* gccData, void*) {
  tree fn = static_cast<tree>(gccData);
  if (processing_template_decl || !fn || TREE_CODE(fn) != FUNCTION_DECL || !DECL_SAVED_TREE(fn)) return;
  if (relativeToRoot(DECL_SOURCE_FILE(fn)).empty()) return;
  currentFunction = fn;
  hash_set<tree> callees;
  hash_map<tree, location_t> places;
  inherited = &places;
  cp_walk_tree_without_duplicates(&DECL_SAVED_TREE(fn), visit, &callees);
  inherited = nullptr;
  currentFunction = NULL_TREE;
}

// The files of ours the unit read, so that the check knows which sources it
// has seen whole.
void collectFiles() {
  for (unsigned i = 0; i < LINEMAPS_ORDINARY_USED(line_table); ++i) {
    const line_map_ordinary* map = LINEMAPS_ORDINARY_MAP_AT(line_table, i);
    const std::string file = relativeToRoot(ORDINARY_MAP_FILE_NAME(map));
    if (!file.empty()) seenFiles.insert(file);
  }
}

void writeSection() {
  if (!asm_out_file || pch_file) return;
  fprintf(asm_out_file, "\t.pushsection .quarnel.calls,\"e\",@progbits\n");
  auto put = [](const std::string& line) {
    fputs("\t.ascii \"", asm_out_file);
    for (const char c : line) {
      if (c == '"' || c == '\\')
        fprintf(asm_out_file, "\\%c", c);
      else if (c == '\t')
        fputs("\\t", asm_out_file);
      else
        fputc(c, asm_out_file);
    }
    fputs("\\n\"\n", asm_out_file);
  };
  for (const std::string& file : seenFiles) put("file\t" + file);
  for (const std::string& line : records) put(line);
  fprintf(asm_out_file, "\t.popsection\n");
}

void onFinishUnit(void*, void*) {
  collectFiles();
  writeSection();
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    const auto end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

int plugin_init(plugin_name_args* info, plugin_gcc_version* version) {
  if (!plugin_default_version_check(version, &gcc_version)) {
    error("%s was built for another version of g++", info->base_name);
    return 1;
  }
  for (int i = 0; i < info->argc; ++i) {
    const std::string key = info->argv[i].key;
    const std::string value = info->argv[i].value ? info->argv[i].value : "";
    if (key == "root")
      root = lexicallyNormal(value);
    else if (key == "own")
      ownHeaders = split(value, ':');
  }
  if (root.empty()) {
    error("%qs needs its argument %<root%>, the source folder", info->base_name);
    return 1;
  }
  register_callback(info->base_name, PLUGIN_PRE_GENERICIZE, onFunction, nullptr);
  register_callback(info->base_name, PLUGIN_FINISH_UNIT, onFinishUnit, nullptr);
  return 0;
}
