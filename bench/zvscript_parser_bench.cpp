// Script parsing throughput on a generated 5,000-line script shaped like
// game code: members, constants, functions with loops, branches, match
// statements, arithmetic and container literals. Tokenize+parse runs the
// whole path from text; Parse (compiled tokens) starts from a token file;
// Tokenize alone scans the text. The items counter is source lines, so the
// rate reads as lines per second.
#include "bench/bench_names.h"
#include "core/error/error_macros.h"
#include "core/string/string_name.h"
#include "modules/zvscript/zvscript_parser.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int TARGET_LINES = 5000;

void ensure_registry() {
	bench_names_setup();
	Variant::register_variant_methods();
}

// One function of 20 lines; names are numbered so that none collide.
void append_function(std::string &r_src, int p_index) {
	const std::string n = std::to_string(p_index);
	r_src += "func update_" + n + "(delta, target: Vector2) -> float:\n";
	r_src += "\tvar speed := 4.5 * float(delta) + " + n + ".0\n";
	r_src += "\tvar total = 0.0\n";
	r_src += "\tfor i in range(10):\n";
	r_src += "\t\tif i % 2 == 0 and speed > 1.0:\n";
	r_src += "\t\t\ttotal += sqrt(float(i)) * speed\n";
	r_src += "\t\telif i > 7:\n";
	r_src += "\t\t\ttotal -= abs(i - 3) / 2.0\n";
	r_src += "\t\telse:\n";
	r_src += "\t\t\tcontinue\n";
	r_src += "\tvar info = {\"name\": \"unit_" + n + "\", \"hp\": health, \"pos\": [target.x, target.y]}\n";
	r_src += "\tmatch state:\n";
	r_src += "\t\t0, 1:\n";
	r_src += "\t\t\ttotal *= 2\n";
	r_src += "\t\t[var a, ..]:\n";
	r_src += "\t\t\ttotal += a\n";
	r_src += "\t\t_:\n";
	r_src += "\t\t\tpass\n";
	r_src += "\twhile total > 1000.0:\n";
	r_src += "\t\ttotal = total / 2.0 if total > MAX_SPEED else total - 1\n";
	r_src += "\treturn total\n";
}

const std::string &script() {
	static std::string src;
	if (!src.empty()) {
		return src;
	}
	src = "# A generated script.\nconst MAX_SPEED = 200.0\nconst LIMITS = [1, 2, 3]\nvar health = 100\nvar state = 0\nsignal died(cause)\n";
	int lines = 7;
	for (int i = 0; lines < TARGET_LINES; i++) {
		append_function(src, i);
		lines += 21;
	}
	return src;
}

int count_lines(const std::string &p_src) {
	int lines = 0;
	for (char c : p_src) {
		lines += c == '\n';
	}
	return lines;
}

void BM_ZVScriptTokenizeAndParse(benchmark::State &p_state) {
	ensure_registry();
	const String src = String::utf8(script().c_str());
	for (auto _ : p_state) {
		ZVScriptParser parser;
		if (parser.parse(src) != OK) {
			p_state.SkipWithError(parser.get_error().utf8().get_data());
			break;
		}
		benchmark::DoNotOptimize(parser.get_parse_tree());
	}
	p_state.SetItemsProcessed(p_state.iterations() * count_lines(script()));
}
BENCHMARK(BM_ZVScriptTokenizeAndParse)->Unit(benchmark::kMillisecond);

void BM_ZVScriptParseCompiledTokens(benchmark::State &p_state) {
	ensure_registry();
	const Vector<uint8_t> bytes = ZVScriptTokenizerBuffer::parse_code_string(String::utf8(script().c_str()));
	for (auto _ : p_state) {
		ZVScriptParser parser;
		if (parser.parse_bytecode(bytes) != OK) {
			p_state.SkipWithError("the compiled tokens did not parse");
			break;
		}
		benchmark::DoNotOptimize(parser.get_parse_tree());
	}
	p_state.SetItemsProcessed(p_state.iterations() * count_lines(script()));
}
BENCHMARK(BM_ZVScriptParseCompiledTokens)->Unit(benchmark::kMillisecond);

void BM_ZVScriptTokenizeOnly(benchmark::State &p_state) {
	ensure_registry();
	const String src = String::utf8(script().c_str());
	for (auto _ : p_state) {
		ZVScriptTokenizerText tt;
		tt.set_code(src);
		int tokens = 0;
		while (tt.get_token() != ZVScriptTokenizer::TK_EOF && tt.get_token() != ZVScriptTokenizer::TK_ERROR) {
			tt.advance();
			tokens++;
		}
		benchmark::DoNotOptimize(tokens);
	}
	p_state.SetItemsProcessed(p_state.iterations() * count_lines(script()));
}
BENCHMARK(BM_ZVScriptTokenizeOnly)->Unit(benchmark::kMillisecond);

} // namespace
