// Build-time tool (not installed): writes the manual page and the bash completion of
// tavixt-cli from the program's own command tree, so that both list exactly the
// subcommands, options, value words and placeholders that the program accepts.
//
//   tavixt-cli-manpage --man TEMPLATE DATE OUTPUT   fills the template's @...@ fields
//   tavixt-cli-manpage --bash-completion OUTPUT
#include <cstdio>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Version.h"
#include "cli/CliApp.h"

namespace {

struct STR_OPTION_DOC {
    std::string name;         // "--method", or the positional's name ("FILE")
    std::string placeholder;  // value placeholder ("DIR", "TEXT"); empty for a flag
    std::string description;
    std::vector<std::string> choices;  // from an IsMember check or a small Range
    bool positional = false;
    bool required = false;
    bool repeatable = false;
};

struct STR_COMMAND_DOC {
    std::vector<std::string> path;  // {} for the program itself, {"settings", "get"}
    std::string description;
    std::vector<STR_OPTION_DOC> options;      // help flag left out
    std::vector<STR_OPTION_DOC> positionals;
    std::vector<std::string> subcommands;
};

std::string Joined(const std::vector<std::string>& words, const std::string& separator) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : separator) + w;
    return out;
}

// "TEXT:{standard,light}" or "INT:INT in [0 - 4]": the base type and the words it allows.
void ReadTypeName(const std::string& typeName, STR_OPTION_DOC& doc) {
    doc.placeholder = typeName.substr(0, typeName.find(':'));
    static const std::regex member(R"(\{([^}]*)\})");
    static const std::regex range(R"(\[(-?[0-9]+) - (-?[0-9]+)\])");
    std::smatch m;
    if (std::regex_search(typeName, m, member)) {
        std::stringstream words(m[1].str());
        std::string word;
        while (std::getline(words, word, ',')) doc.choices.push_back(word);
    } else if (std::regex_search(typeName, m, range)) {
        const long low = std::stol(m[1].str()), high = std::stol(m[2].str());
        if (high - low <= 20)
            for (long v = low; v <= high; ++v) doc.choices.push_back(std::to_string(v));
    }
}

void Walk(const CLI::App* app, std::vector<std::string> path, std::vector<STR_COMMAND_DOC>& out) {
    STR_COMMAND_DOC command;
    command.path = path;
    command.description = app->get_description();
    for (const CLI::Option* opt : app->get_options()) {
        if (opt == app->get_help_ptr()) continue;
        STR_OPTION_DOC doc;
        doc.positional = !opt->nonpositional();
        doc.name = doc.positional ? opt->get_name() : "--" + opt->get_lnames().front();
        doc.description = opt->get_description();
        doc.required = opt->get_required();
        doc.repeatable = opt->get_expected_max() > 1;
        if (opt->get_type_size_max() > 0) ReadTypeName(opt->get_type_name(), doc);
        (doc.positional ? command.positionals : command.options).push_back(doc);
    }
    const auto subs = app->get_subcommands([](const CLI::App*) { return true; });
    for (const CLI::App* sub : subs) command.subcommands.push_back(sub->get_name());
    out.push_back(command);
    for (const CLI::App* sub : subs) {
        std::vector<std::string> subPath = path;
        subPath.push_back(sub->get_name());
        Walk(sub, subPath, out);
    }
}

std::vector<STR_COMMAND_DOC> CommandTree() {
    static CLI::App app;
    static CliContext ctx;
    static bool built = false;
    if (!built) SetUpCliApp(app, ctx);
    built = true;
    std::vector<STR_COMMAND_DOC> tree;
    Walk(&app, {}, tree);
    return tree;
}

// --- manual page -----------------------------------------------------------------------

// Text for roff: backslashes and minus signs escaped, no line starting with a control character.
std::string Roff(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out.push_back(c);
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

std::string Bold(const std::string& text) { return "\\fB" + Roff(text) + "\\fR"; }
std::string Italic(const std::string& text) { return "\\fI" + Roff(text) + "\\fR"; }

std::string ValueText(const STR_OPTION_DOC& o) {
    if (!o.choices.empty()) {
        std::vector<std::string> words;
        for (const auto& c : o.choices) words.push_back(Bold(c));
        return o.choices.size() > 6 ? Bold(o.choices.front()) + "\\(en" + Bold(o.choices.back()) : Joined(words, "|");
    }
    return Italic(o.placeholder);
}

std::string OptionTerm(const STR_OPTION_DOC& o) {
    if (o.positional) return Italic(o.name) + (o.repeatable ? "..." : "");
    return Bold(o.name) + (o.placeholder.empty() ? "" : " " + ValueText(o));
}

std::string Synopsis(const STR_COMMAND_DOC& c) {
    std::string line = Bold("tavixt-cli " + Joined(c.path, " "));
    for (const auto& o : c.options) line += " [" + OptionTerm(o) + "]" + (o.repeatable ? "..." : "");
    for (const auto& p : c.positionals) line += " " + (p.required ? OptionTerm(p) : "[" + OptionTerm(p) + "]");
    if (!c.subcommands.empty()) line += " [" + Italic(Joined(c.subcommands, "|")) + " ...]";
    return line;
}

std::string OptionList(const std::vector<STR_OPTION_DOC>& options) {
    std::string out;
    for (const auto& o : options) {
        out += ".TP\n" + OptionTerm(o) + "\n" + Roff(o.description) + ".\n";
    }
    return out;
}

std::string ManCommands(const std::vector<STR_COMMAND_DOC>& tree) {
    std::string out;
    for (const auto& c : tree) {
        if (c.path.empty()) continue;
        out += ".SS \"" + Roff("tavixt-cli " + Joined(c.path, " ")) + "\"\n";
        out += Roff(c.description) + ".\n.PP\n" + Synopsis(c) + "\n";
        if (!c.subcommands.empty()) out += ".PP\nSubcommands: " + Joined(c.subcommands, ", ") + " (below).\n";
        out += OptionList(c.positionals) + OptionList(c.options);
    }
    return out;
}

std::string ManSynopsis(const std::vector<STR_COMMAND_DOC>& tree) {
    std::string out;
    const STR_COMMAND_DOC& root = tree.front();
    for (const auto& c : tree) {
        if (c.path.size() != 1) continue;
        std::string line = ".br\n" + Bold("tavixt-cli");
        for (const auto& o : root.options)
            if (!o.placeholder.empty()) line += " [" + OptionTerm(o) + "]";
        out += line + " " + Bold(c.path.front()) + " ...\n";
    }
    for (const auto& o : root.options)
        if (o.placeholder.empty()) out += ".br\n" + Bold("tavixt-cli") + " " + OptionTerm(o) + "\n";
    out += ".br\n" + Bold("tavixt-cli") + " [" + Italic("SUBCOMMAND") + "] " + Bold("--help") + "\n";
    return out.substr(4);  // the first line needs no break
}

void Replace(std::string& text, const std::string& field, const std::string& value) {
    for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + value.size()))
        text.replace(at, field.size(), value);
}

int WriteManPage(const std::string& templatePath, const std::string& date, const std::string& outputPath) {
    std::ifstream in(templatePath, std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << templatePath << "\n";
        return 1;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string page = buffer.str();
    const auto tree = CommandTree();
    Replace(page, "@VERSION@", TAVIX_VERSION);
    Replace(page, "@DATE@", date);
    Replace(page, "@SYNOPSIS@", ManSynopsis(tree));
    Replace(page, "@GLOBAL_OPTIONS@", OptionList(tree.front().options));
    Replace(page, "@COMMANDS@", ManCommands(tree));
    std::ofstream out(outputPath, std::ios::binary | std::ios::trunc);
    out << page;
    return out.flush() ? 0 : 1;
}

// --- bash completion -------------------------------------------------------------------

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// What completes an option's value or a positional argument: the allowed words, or
// "@dir", "@file", "@none".
std::string ValueSpec(const STR_OPTION_DOC& o) {
    if (!o.choices.empty()) return Joined(o.choices, " ");
    const std::string kind = o.placeholder == "TEXT" && o.positional ? o.name : o.placeholder;
    if (kind == "DIR") return "@dir";
    if (kind == "FILE" || kind == "PATH") return "@file";
    return "@none";
}

int WriteBashCompletion(const std::string& outputPath) {
    const auto tree = CommandTree();
    std::ostringstream s;
    s << "# bash completion for tavixt-cli (Tavix " TAVIX_VERSION ").\n"
         "# Written at build time from the program's own command tree; do not edit.\n\n"
         "declare -gA _tavixt_cli_subs=() _tavixt_cli_opts=() _tavixt_cli_values=() _tavixt_cli_args=()\n";
    // Keys are command paths that begin with the program's name (bash has no empty key).
    for (const auto& c : tree) {
        std::vector<std::string> path = {"tavixt-cli"};
        path.insert(path.end(), c.path.begin(), c.path.end());
        const std::string key = Quoted(Joined(path, " "));
        std::vector<std::string> names = {"--help"};
        for (const auto& o : c.options) names.push_back(o.name);
        s << "_tavixt_cli_opts[" << key << "]=" << Quoted(Joined(names, " ")) << "\n";
        s << "_tavixt_cli_subs[" << key << "]=" << Quoted(Joined(c.subcommands, " ")) << "\n";
        for (const auto& o : c.options)
            if (!o.placeholder.empty())
                s << "_tavixt_cli_values[" << Quoted(Joined(path, " ") + "|" + o.name) << "]=" << Quoted(ValueSpec(o)) << "\n";
        if (!c.positionals.empty()) s << "_tavixt_cli_args[" << key << "]=" << Quoted(ValueSpec(c.positionals.front())) << "\n";
    }
    s << R"BASH(
# The value kind of option $2 as seen from command path $1: the command's own options first,
# then those of the commands above it (options fall through to the parents).
_tavixt_cli_value_of() {
    local path=$1 option=$2
    while :; do
        if [[ -n ${_tavixt_cli_values["$path|$option"]+x} ]]; then
            REPLY=${_tavixt_cli_values["$path|$option"]}
            return 0
        fi
        [[ $path == *" "* ]] || return 1
        path=${path% *}
    done
}

# Names with spaces ("Local Folders") stay whole: one name a line, escaped by bash on insertion.
_tavixt_cli_complete_value() {
    local spec=$1 cur=$2
    if [[ $spec == @dir || $spec == @file ]]; then
        compopt -o filenames 2>/dev/null
        cur=${cur//\\ / }
        cur=${cur#[\"\']}
    fi
    case $spec in
        @dir) mapfile -t COMPREPLY < <(compgen -d -- "$cur") ;;
        @file) mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
        @none) COMPREPLY=() ;;
        *) COMPREPLY=($(compgen -W "$spec" -- "$cur")) ;;
    esac
}

_tavixt_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} path=tavixt-cli pending= i word
    COMPREPLY=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ -n $pending ]]; then
            # bash splits --option=value at "=" (COMP_WORDBREAKS): the "=" is no value.
            [[ $word == = ]] || pending=
            continue
        fi
        if [[ $word == -* ]]; then
            if [[ $word != *=* ]] && _tavixt_cli_value_of "$path" "$word"; then pending=$word; fi
            continue
        fi
        local next="$path $word"
        if [[ -n ${_tavixt_cli_opts["$next"]+x} ]]; then path=$next; fi
    done
    if [[ -n $pending ]]; then
        [[ $cur == = ]] && cur=
        _tavixt_cli_value_of "$path" "$pending" && _tavixt_cli_complete_value "$REPLY" "$cur"
        return 0
    fi
    if [[ $cur == --*=* ]]; then
        if _tavixt_cli_value_of "$path" "${cur%%=*}"; then
            _tavixt_cli_complete_value "$REPLY" "${cur#*=}"
        fi
        return 0
    fi
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "${_tavixt_cli_opts["$path"]}" -- "$cur"))
        return 0
    fi
    if [[ -n ${_tavixt_cli_subs["$path"]} ]]; then
        COMPREPLY=($(compgen -W "${_tavixt_cli_subs["$path"]}" -- "$cur"))
    elif [[ -n ${_tavixt_cli_args["$path"]+x} ]]; then
        _tavixt_cli_complete_value "${_tavixt_cli_args["$path"]}" "$cur"
    fi
    return 0
}
complete -F _tavixt_cli tavixt-cli
)BASH";
    std::ofstream out(outputPath, std::ios::binary | std::ios::trunc);
    out << s.str();
    return out.flush() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "--man") return WriteManPage(args[1], args[2], args[3]);
    if (args.size() == 2 && args[0] == "--bash-completion") return WriteBashCompletion(args[1]);
    std::fprintf(stderr, "usage: tavixt-cli-manpage --man TEMPLATE DATE OUTPUT | --bash-completion OUTPUT\n");
    return 2;
}
