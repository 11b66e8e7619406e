#pragma once

namespace aerolux {

class Console;
class ConsoleService;

// `aeroluxctl rule status` through the console: the rules, how each stands, the winner, the
// readings of the last evaluation and whether the rules are paused.
void serveRuleVerbs(ConsoleService& service, Console& console);

}  // namespace aerolux
