// drasktool: shows a host what Drask will do and what it did. Subcommands
// read the host's tables, ships and outgoing messages, delete a message, read
// and set Drask.ini, preview the next run's crew pass, and tell how the next
// run would end.

#include <cstring>
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>

#include "DraskVersion.h"
#include "GameFile.h"
#include "Gather.h"
#include "HumanOutput.h"
#include "JsonOutput.h"
#include "LastRun.h"
#include "Preview.h"
#include "RunConfiguration.h"
#include "RunForecast.h"
#include "ShipFile.h"

namespace {

// One object serves all subcommands: the parser writes into these fields by reference, and a
// default stands when its option is not given. Several commands bind the same field, for example
// ini for preview and config, which works because one command line runs one of them.
struct Arguments {
    std::string gameDir;
    bool json = false;
    bool allSlots = false;
    int row = 0;
    // -1 means no filter. It lies outside the accepted range of 0 to 65535, so player 0 can still
    // be asked for.
    int player = -1;
    int message = 0;
    std::string ini = kSettingsFileName;
    std::string key;
    std::string value;
};

// One output, as JSON or for people, from the same gathered value.
template <class Value, class Human, class Machine>
void show(const Arguments& a, const Value& value, Human human, Machine machine) {
    // Only the result goes to standard output; notes and warnings go to standard error, so a
    // script can parse the output whole. dump throws on text that is not valid UTF-8, so a machine
    // function must have converted host bytes before this.
    if (a.json)
        std::cout << machine(value).dump(2) << "\n";
    else
        human(std::cout, value);
}

// Silent when everything is there; 480 shown of 500 gives a warning, and the command still goes on
// with what it has. full must not be negative, since the cast would make it huge.
void warnIfShort(std::size_t shown, int full, const std::string& file, const char* what) {
    if (shown < static_cast<std::size_t>(full))
        std::cerr << "drasktool: warning: " << file << " holds only " << shown << " of " << full << " " << what
                  << " in full; the rest are not shown\n";
}

// The app owns the returned command. main keeps the pointer to add further options and to ask
// after parsing whether this command was the one given.
CLI::App* addGameCommand(CLI::App& app, const char* name, const char* description, Arguments& a) {
    CLI::App* command = app.add_subcommand(name, description);
    command->add_option("GAMEDIR", a.gameDir, "the host's game directory (it holds gen.hst)")->required();
    command->add_flag("--json", a.json, "one JSON document on standard output");
    return command;
}

// The fields of a subcommand's JSON document, in its --help before the lines
// every command's help ends with.
void nameJsonFields(CLI::App& command, const std::string& document) {
    command.footer("With --json: " + document + "\n" + command.get_footer());
}

// Every subcommand but the preview, which tells it on standard output, says
// when the files it shows are those of an interrupted run, or of a run that
// is working on them now: its journal is just as pending. The lock is only
// tried then, so that a run of drask starting at that instant is not told
// for nothing that another holds it; `lockAlways` tries it in any case, for
// the message files, which another program that holds the lock may be
// changing before any journal is written.
void noteJournal(bool lockAlways = false) {
    bool pending = journalPending();
    if (!pending && !lockAlways) return;
    if (runIsWorking())
        std::cerr << "drasktool: note: a run of drask is working on " << static_cast<const char*>(GameDir)
                  << " now: what is shown may change before it ends\n";
    else if (pending)
        std::cerr << "drasktool: note: " << static_cast<const char*>(GameDir)
                  << " holds Drask.jnl, left by an interrupted run: the next run of drask rolls it back first\n";
}

// A run serves no crew request without the hull table, and says so.
void warnOfNoHullTable(const char* shown) {
    // shown is put directly in front of "drask would serve", so it must be empty or end with its
    // own joining words and a space.
    std::cerr << "drasktool: warning: cannot read hullspec.dat in " << static_cast<const char*>(GameDir)
              << " nor in the working directory: " << shown << "drask would serve no crew request\n";
}

ToolLockHeld runWorking(const char* what) {
    return ToolLockHeld("a run of drask is working on " + std::string(static_cast<const char*>(GameDir)) +
                        " now: " + what + "; try again then");
}

// What a run that is working now leaves is not known until it has ended.
void refuseWhileARunWorks(const char* what) {
    if (runIsWorking()) throw runWorking(what);
}

void runShips(const Arguments& a) {
    useGameDir(a.gameDir);
    noteJournal();
    ShipList list = gatherShips(a.allSlots);
    // Compares the records in the file, not the rows listed: without --all empty slots are left
    // out, and a full file would otherwise look short.
    warnIfShort(static_cast<std::size_t>(list.recordsInFile), kShipCount, "ship.hst", "ship records");
    if (!list.hullTableRead) warnOfNoHullTable("no complement is shown, and ");
    show(a, list, printShips, shipsJson);
}

// Takes the gathering function, not its result, because the table may only be read once useGameDir
// has set the directory. The four specification tables share everything else.
void runTable(const Arguments& a, SpecTable (*gather)()) {
    useGameDir(a.gameDir);
    noteJournal();
    SpecTable table = gather();
    warnIfShort(table.records.size(), table.recordCount, table.file, "records");
    show(a, table, printSpecTable, specTableJson);
}

void runTrueHull(const Arguments& a) {
    useGameDir(a.gameDir);
    noteJournal();
    show(a, gatherTrueHullRow(a.row), printTrueHullRow, trueHullRowJson);
}

void runMessages(const Arguments& a) {
    useGameDir(a.gameDir);
    noteJournal(true);
    std::optional<std::uint16_t> player;
    if (a.player >= 0) player = static_cast<std::uint16_t>(a.player);
    show(a, gatherMessages(player), printMessages, messagesJson);
}

void runDeleteMessage(const Arguments& a) {
    useGameDir(a.gameDir);
    platform::FileLock lock;
    // The lock is taken before the journal is looked at. In the other order a run could start in
    // between and leave a journal that this check had missed.
    lockGame(lock);
    // An interrupted run's reports are its rollback's to take out: the host
    // deletes from the messages as they stand once it has run.
    if (journalPending())
        throw ToolFailure(std::string(static_cast<const char*>(GameDir)) +
                          " holds Drask.jnl, left by an interrupted run: run drask first, which rolls it back");
    // The message is removed while the arguments of show are evaluated, so nothing is printed when
    // the removal throws.
    show(a, removeMessage(a.message), printDeletedMessage, deletedMessageJson);
}

void runUndo(const Arguments& a) {
    useGameDir(a.gameDir);
    platform::FileLock lock;
    lockGame(lock);
    undoLastRun();
    if (a.json)
        std::cout << nlohmann::ordered_json{{"undone", true}}.dump(2) << "\n";
    else
        std::cout << "Put back this turn's run of drask in " << static_cast<const char*>(GameDir)
                  << ": its ship records are as before it and its reports are gone; messages of other programs "
                     "are kept.\n";
}

void runForget(const Arguments& a) {
    useGameDir(a.gameDir);
    platform::FileLock lock;
    lockGame(lock);
    std::string nextRun = forgetLastRun(a.ini);
    if (a.json)
        std::cout << nlohmann::ordered_json{{"forgotten", true}}.dump(2) << "\n";
    else
        std::cout << nextRun << "\n";
}

// Lines of the settings file that drask passes over although they look meant
// for it, one warning each on standard error.
void warnOfUnreadSettings(const std::string& file) {
    for (const std::string& line : unreadSettings(file)) std::cerr << "drasktool: warning: " << line << "\n";
}

// What the run will make of the crew reserve, when it is not what the
// file seems to say.
void warnOfCrewReserve(const std::string& file) {
    if (std::optional<SettingsWarning> line = crewReserveWarning(file))
        std::cerr << "drasktool: " << (line->warning ? "warning: " : "note: ") << line->text << "\n";
}

void runConfigGet(const Arguments& a) {
    if (a.key.empty()) {
        SettingsList settings = gatherSettings(a.ini);
        warnOfUnreadSettings(a.ini);
        warnOfCrewReserve(a.ini);
        show(a, settings, printSettings, settingsJson);
        return;
    }
    warnOfUnreadSettings(a.ini);
    Setting setting = gatherSetting(a.ini, a.key);
    if (isCrewReserveKey(a.key)) warnOfCrewReserve(a.ini);
    show(a, setting, printSetting, [&](const Setting& s) { return settingJson(a.ini, s); });
}

void runConfigSet(const Arguments& a) {
    // Everything is checked before anything is stored, so a refused key or value leaves the file
    // as it was. The ValidationError is thrown after parsing has ended but still inside main's try
    // block, so it is reported like any other bad argument, with exit status 2.
    std::string badSetting = settingProblem(a.key, a.value);
    if (!badSetting.empty()) throw CLI::ValidationError("KEY VALUE", badSetting);
    if (isCrewReserveKey(a.key)) {
        std::string problem = crewReserveProblem(a.value);
        if (!problem.empty()) throw CLI::ValidationError("VALUE", problem);
        // A note does not stop the command: the value is acceptable and is stored all the same.
        std::string note = crewReserveNote(a.value);
        if (!note.empty()) std::cerr << "drasktool: note: " << note << "\n";
    }
    // What is shown afterwards is the setting that storeSetting returns, not the text from the
    // command line. The warnings that follow are about the file as it stands after the change.
    Setting stored = storeSetting(a.ini, a.key, a.value);
    warnOfUnreadSettings(a.ini);
    show(
        a, stored, [&](std::ostream& out, const Setting& s) { printStoredSetting(out, a.ini, s); },
        [&](const Setting& s) { return settingJson(a.ini, s); });
}

void runPreview(const Arguments& a) {
    useGameDir(a.gameDir);
    Preview preview = previewCrewPass(a.gameDir, a.ini);
    // The run's own line says so on standard output; the status is the
    // other subcommands' for a working run.
    if (preview.runWorking) {
        show(a, preview, printPreview, previewJson);
        throw runWorking("nothing to preview until it has ended");
    }
    warnOfUnreadSettings(a.ini);
    warnOfCrewReserve(a.ini);
    if (!hullTableReadable()) warnOfNoHullTable("");
    show(a, preview, printPreview, previewJson);
}

// The status a run of drask started now would end with, and the lines it
// would print of how it ends; nothing at all for a run that would end 0 and
// say nothing of it. Like the run, it reads Drask.ini in the working
// directory.
int runCheck(const Arguments& a) {
    RunForecast forecast = forecastRun(a.gameDir.c_str(), lookUpCrewReserve().crewReserve);
    if (a.json)
        std::cout << nextRunJson(forecast).dump(2) << "\n";
    else
        for (const std::string& line : forecast.lines) std::cout << line;
    return forecast.status;
}

void runLast(const Arguments& a) {
    useGameDir(a.gameDir);
    refuseWhileARunWorks("what it did is known once it has ended");
    show(a, gatherLastRun(), printLastRun, lastRunJson);
}

// --json and --ini are taken wherever a user puts them after "config":
// before "get" or "set" as well as after it.
void addSettingsOptions(CLI::App& command, Arguments& a) {
    // Both options write to the same fields wherever they are registered, so the command functions
    // need not know at which level they were given.
    command.add_option("--ini", a.ini, "settings file (default: Drask.ini in the working directory)");
    command.add_flag("--json", a.json, "one JSON document on standard output");
}

// The deepest command the command line reached ("drasktool config get"),
// whose own --help tells what it takes.
CLI::App* reachedCommand(CLI::App& app, std::string& path) {
    // Without a filter, get_subcommands returns the subcommands found on the command line, not
    // those defined. For "drasktool config get" the loop steps to config, then to get, and leaves
    // those three words in path; with no subcommand recognised it returns the app itself.
    CLI::App* at = &app;
    path = "drasktool";
    while (!at->get_subcommands().empty()) {
        at = at->get_subcommands().back();
        path += " " + at->get_name();
    }
    return at;
}

std::string subcommandNames(CLI::App& command) {
    std::string names;
    // The filter that accepts everything makes the library list the defined subcommands; the call
    // without one would give only those parsed.
    for (const CLI::App* sub : command.get_subcommands([](CLI::App*) { return true; }))
        names += (names.empty() ? "" : ", ") + sub->get_name();
    return names;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
    return text;
}

// One line on standard error that names what was wrong and where to read
// what is right: the subcommands when none was recognised, and the --help
// of the command the line reached.
int reportBadArguments(CLI::App& app, const CLI::Error& e) {
    std::string path;
    CLI::App* command = reachedCommand(app, path);
    // The words this command could not place; they serve below to name the mistake.
    std::vector<std::string> rest = command->remaining();
    std::string help = " (see " + path + " --help)\n";
    // True at the top level and for "config" when no subcommand was recognised. A missing GAMEDIR
    // or VALUE raises the same RequiredError, and this flag keeps those cases apart: "drasktool
    // ships" alone falls through to the library's own text.
    bool wantsSubcommand = command->get_require_subcommand_min() > 0 && command->get_subcommands().empty();
    if (dynamic_cast<const CLI::RequiredError*>(&e) && wantsSubcommand) {
        std::string word;
        // Takes the first leftover that is not an option as the mistyped subcommand, so "drasktool
        // shpis game" names "shpis". The test for an empty string must come before r[0] is looked
        // at.
        for (const std::string& r : rest)
            if (word.empty() && !r.empty() && r[0] != '-') word = r;
        std::string names = subcommandNames(*command);
        if (command == &app && !word.empty())
            std::cerr << "drasktool: unknown subcommand " << word << "; the subcommands are " << names << help;
        else if (command == &app)
            std::cerr << "drasktool: a subcommand is required: " << names << help;
        else if (!word.empty())
            std::cerr << "drasktool: " << command->get_name() << " has no subcommand " << word
                      << "; its subcommands are " << names << help;
        else
            std::cerr << "drasktool: " << command->get_name() << " needs a subcommand: " << names << help;
    } else if (dynamic_cast<const CLI::ExtrasError*>(&e) && !rest.empty()) {
        // Cuts the program's name from the path: "drasktool config get" becomes "config get". This
        // needs at least one subcommand in path, since the cut includes the space after the name.
        std::cerr << "drasktool: " << path.substr(std::strlen("drasktool ")) << " does not take " << joined(rest)
                  << help;
    } else {
        std::cerr << "drasktool: " << e.what() << help;
    }
    return kToolBadArguments;
}

}  // namespace

int main(int argc, char** argv) {
    // Only as the sole argument, as for drask: a line for scripts, nothing read.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "drasktool " << kDraskVersion << "\n";
        return kToolDone;
    }
    CLI::App app{"drasktool: shows a host what Drask will do in the next run and what it did."};
    app.name("drasktool");
    app.require_subcommand(1);
    app.footer("Exit status: 0 done; 1 a file could not be read or written, or holds no such record, or "
               "nothing to undo or forget; 2 bad arguments; 65 undo or forget refused because the game changed "
               "since drask's run or another program changed its work: the host must decide; 75 a run of drask "
               "is working on the game.\n"
               "check exits with the status the next run of drask would end with (2 for bad arguments).\n"
               "Each subcommand has its own --help; drasktool --version prints the version.");
    Arguments a;

    CLI::App* ships = addGameCommand(app, "ships", "The ships in use (owner not 0), with their hull's complement", a);
    ships->add_flag("--all", a.allSlots, "list every slot, empty ones too");
    CLI::App* hulls = addGameCommand(app, "hulls", "The hull table hullspec.dat, every field", a);
    CLI::App* beams = addGameCommand(app, "beams", "The beam table beamspec.dat, every field", a);
    CLI::App* torps = addGameCommand(app, "torps", "The torpedo table torpspec.dat, every field", a);
    CLI::App* engines = addGameCommand(app, "engines", "The engine table engspec.dat, every field", a);
    CLI::App* truehull = addGameCommand(app, "truehull", "One row of hull numbers from truehull.dat", a);
    truehull->add_option("ROW", a.row, "row number, from 1")->required()->check(CLI::Range(1, 32767));
    CLI::App* messages = addGameCommand(app, "messages", "The outgoing messages in mess.tmp and messpnt.tmp", a);
    messages->add_option("--player", a.player, "only the messages for this player")->check(CLI::Range(0, 65535));
    CLI::App* deleteMessage = addGameCommand(app, "delete-message", "Deletes one outgoing message", a);
    deleteMessage->add_option("N", a.message, "message number, from 1")->required()->check(CLI::Range(1, 65535));
    CLI::App* undo = addGameCommand(
        app, "undo",
        "Puts the game back as it was before this turn's completed run of drask, or rolls back an interrupted one; "
        "changes nothing when it cannot tell its work from another program's",
        a);
    CLI::App* forget = addGameCommand(
        app, "forget",
        "Removes this turn's completed run's journal, or an interrupted run's that cannot be rolled back, saying what "
        "stays: the next run works the game as it is",
        a);
    CLI::App* preview = addGameCommand(
        app, "preview", "Every ship write and report the next run would make, and how it would end; writes nothing", a);
    preview->add_option("--ini", a.ini, "settings file with the crew reserve (default: Drask.ini here)");
    CLI::App* check = addGameCommand(
        app, "check", "The status the next run would end with now, and the lines it would print; changes nothing", a);
    check->footer("Exits with the status a run of drask started now would end with, and prints on standard output "
                  "the lines that run would print of how it ends, word for word; nothing when it would end 0 with "
                  "nothing to say. Reads Drask.ini in the working directory, as the run does.");
    CLI::App* last = addGameCommand(
        app, "last", "What this turn's completed run of drask did: the ships it changed and the reports it sent", a);
    nameJsonFields(*forget, "{\"forgotten\": true}");
    nameJsonFields(*last,
                   "{\"changedSince\": false (true: ship.hst is no longer as that run left it),\n"
                   "  \"ships\": [{\"ship\": 3, \"owner\": 3, \"crewBefore\": 200, \"crewAfter\": 190}, ...],\n"
                   "  \"reports\": [{\"player\": 3, \"text\": \"...\", \"lines\": [\"...\", ...]}, ...]}");

    CLI::App* config = app.add_subcommand("config", std::string("Reads or sets a key of the [") + kSettingsSection +
                                                           "] section of Drask.ini");
    addSettingsOptions(*config, a);
    config->require_subcommand(1);
    CLI::App* get = config->add_subcommand("get", "Prints KEY's value, or every key of the section without KEY");
    get->add_option("KEY", a.key, "the key, for example CrewRes");
    addSettingsOptions(*get, a);
    CLI::App* set = config->add_subcommand("set", "Sets KEY to VALUE, adding the section or key when missing");
    set->add_option("KEY", a.key, "the key, for example CrewRes")->required();
    set->add_option("VALUE", a.value, "the value")->required();
    addSettingsOptions(*set, a);

    int status = kToolDone;
    try {
        app.parse(argc, argv);
        if (ships->parsed()) runShips(a);
        if (hulls->parsed()) runTable(a, gatherHulls);
        if (beams->parsed()) runTable(a, gatherBeams);
        if (torps->parsed()) runTable(a, gatherTorps);
        if (engines->parsed()) runTable(a, gatherEngines);
        if (truehull->parsed()) runTrueHull(a);
        if (messages->parsed()) runMessages(a);
        if (deleteMessage->parsed()) runDeleteMessage(a);
        if (undo->parsed()) runUndo(a);
        if (forget->parsed()) runForget(a);
        if (preview->parsed()) runPreview(a);
        if (check->parsed()) status = runCheck(a);
        if (last->parsed()) runLast(a);
        if (get->parsed()) runConfigGet(a);
        if (set->parsed()) runConfigSet(a);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::Error& e) {
        return reportBadArguments(app, e);
    } catch (const ToolLockHeld& e) {
        std::cerr << "drasktool: " << e.what() << "\n";
        return kToolLockHeld;
    } catch (const ToolMustDecide& e) {
        std::cerr << "drasktool: " << e.what() << "\n";
        return kToolMustDecide;
    } catch (const ToolFailure& e) {
        std::cerr << "drasktool: " << e.what() << "\n";
        return kToolFailed;
    } catch (const std::exception& e) {
        std::cerr << "drasktool: " << e.what() << "\n";
        return kToolFailed;
    } catch (const char* e) {
        std::cerr << "drasktool: " << e << "\n";
        return kToolFailed;
    }
    return status;
}
