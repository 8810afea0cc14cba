// VariantParser and VariantWriter: the human-readable text notation of
// values shared by the project settings file, text resources and scenes,
// configuration files and the script conversions var2str/str2var.
//
// The parser is a character tokenizer, a recursive value parser and two
// line-level readers (bracketed tags with key=value fields, and key = value
// assignments). Everything reads from a Stream that has one pushed-back
// character; the tokenizer consumes that character before asking the source.
// Every reader returns an Error and leaves a message in its error-text
// argument; callers add the path and line. The line counter is the number of
// line feeds consumed so far.
//
// Values nest at most MAX_NESTING_DEPTH levels: deeper input is refused with
// a parse error, so hostile files cannot exhaust the stack, and the writer
// refuses the same depth (which also stops on values that contain
// themselves).
#pragma once

#include "core/containers/map.h"
#include "core/io/resource.h"
#include "core/variant/variant.h"

class FileAccess;

class VariantParser {
public:
	static constexpr int MAX_NESTING_DEPTH = 1024;

	// A character source. get_char gives 0 at the end.
	struct Stream {
		// The pushed-back character, 0 when there is none.
		char32_t saved = 0;

		virtual char32_t get_char() = 0;
		// Whether the characters are raw bytes that form UTF-8 text.
		virtual bool is_utf8() const = 0;
		virtual bool is_eof() const = 0;
		virtual ~Stream() {}
	};

	// One byte per character from an open file (not owned).
	struct StreamFile : public Stream {
		FileAccess *f = nullptr;

		char32_t get_char() override;
		bool is_utf8() const override { return true; }
		bool is_eof() const override;

		StreamFile() {}
		explicit StreamFile(FileAccess *p_file) :
				f(p_file) {}
	};

	// The characters of a String by index.
	struct StreamString : public Stream {
		String s;
		int pos = 0;

		char32_t get_char() override;
		bool is_utf8() const override { return false; }
		bool is_eof() const override { return pos > s.length(); }

		StreamString() {}
		explicit StreamString(const String &p_string) :
				s(p_string) {}
	};

	// Reads the rest of a reference form after its opening parenthesis, up to
	// and including the closing one, and gives the resource it names.
	typedef Error (*ParseResourceFunc)(void *p_self, Stream *p_stream, Ref<Resource> &r_res, int &line, String &r_err_str);

	// The callbacks of the resource formats for Resource(, ExtResource( and
	// SubResource(. A missing callback falls back to loading the quoted path
	// through the resource loader.
	struct ResourceParser {
		void *userdata = nullptr;
		ParseResourceFunc func = nullptr;
		ParseResourceFunc ext_func = nullptr;
		ParseResourceFunc sub_func = nullptr;
	};

	enum TokenType {
		TK_CURLY_BRACKET_OPEN,
		TK_CURLY_BRACKET_CLOSE,
		TK_BRACKET_OPEN,
		TK_BRACKET_CLOSE,
		TK_PARENTHESIS_OPEN,
		TK_PARENTHESIS_CLOSE,
		TK_IDENTIFIER,
		TK_STRING,
		TK_NUMBER,
		TK_COLOR,
		TK_COLON,
		TK_COMMA,
		TK_PERIOD,
		TK_EQUAL,
		TK_EOF,
		TK_ERROR,
		TK_MAX
	};

	struct Token {
		TokenType type = TK_EOF;
		Variant value;
	};

	// A bracketed tag: its name and its fields, kept in name order.
	struct Tag {
		String name;
		Map<String, Variant> fields;
	};

	// Display names of the token kinds, as error messages quote them.
	static const char *tk_name[TK_MAX];

	// Key names of the legacy InputEvent( KEY, name ) form, matched without
	// regard to case. The input layer installs its key-name table; until then
	// every name is unknown (code 0).
	typedef int64_t (*KeycodeLookupFunc)(const String &p_name);
	static void set_keycode_lookup_func(KeycodeLookupFunc p_func) { keycode_lookup_func = p_func; }

	// The next token. OK, or ERR_PARSE_ERROR with an error token.
	[[nodiscard]] static Error get_token(Stream *p_stream, Token &r_token, int &line, String &r_err_str);
	// One value whose first token has already been read.
	[[nodiscard]] static Error parse_value(Token &token, Variant &value, Stream *p_stream, int &line, String &r_err_str, ResourceParser *p_res_parser = nullptr);
	// A tag, starting at its "[": ERR_FILE_EOF when the input has ended. A
	// simple tag is everything up to "]", stripped, with no fields.
	[[nodiscard]] static Error parse_tag(Stream *p_stream, int &line, String &r_err_str, Tag &r_tag, ResourceParser *p_res_parser = nullptr, bool p_simple_tag = false);
	// The next tag or key = value line. A tag leaves r_assign empty; the end
	// of the input gives ERR_FILE_EOF.
	[[nodiscard]] static Error parse_tag_assign_eof(Stream *p_stream, int &line, String &r_err_str, Tag &r_tag, String &r_assign, Variant &r_value, ResourceParser *p_res_parser = nullptr, bool p_simple_tag = false);
	// One value: ERR_FILE_EOF when there is none. r_err_line counts lines on
	// from the value it holds.
	[[nodiscard]] static Error parse(Stream *p_stream, Variant &r_ret, String &r_err_str, int &r_err_line, ResourceParser *p_res_parser = nullptr);

private:
	static KeycodeLookupFunc keycode_lookup_func;

	[[nodiscard]] static Error _parse_value(Token &token, Variant &value, Stream *p_stream, int &line, String &r_err_str, ResourceParser *p_res_parser, int p_depth);
	[[nodiscard]] static Error _parse_dictionary(Dictionary &object, Stream *p_stream, int &line, String &r_err_str, ResourceParser *p_res_parser, int p_depth);
	[[nodiscard]] static Error _parse_array(Array &array, Stream *p_stream, int &line, String &r_err_str, ResourceParser *p_res_parser, int p_depth);
	[[nodiscard]] static Error _parse_object(Variant &value, Stream *p_stream, int &line, String &r_err_str, ResourceParser *p_res_parser, int p_depth);
	[[nodiscard]] static Error _parse_resource(const String &p_form, Variant &value, Stream *p_stream, int &line, String &r_err_str, ResourceParser *p_res_parser);
	[[nodiscard]] static Error _parse_input_event(Variant &value, Stream *p_stream, int &line, String &r_err_str);
	[[nodiscard]] static Error _parse_tag(Token &token, Stream *p_stream, int &line, String &r_err_str, Tag &r_tag, ResourceParser *p_res_parser, bool p_simple_tag);
};

class VariantWriter {
public:
	// Receives the text in pieces; an error stops the writer.
	typedef Error (*StoreStringFunc)(void *ud, const String &p_string);
	// The reference text of a resource ("SubResource( 1 )" and the like); an
	// empty text lets the writer fall back to its own forms.
	typedef String (*EncodeResourceFunc)(void *ud, const RES &p_resource);

	[[nodiscard]] static Error write(const Variant &p_variant, StoreStringFunc p_store_string_func, void *p_store_string_ud, EncodeResourceFunc p_encode_res_func, void *p_encode_res_ud);
	// The same into a String (left empty when writing fails).
	[[nodiscard]] static Error write_to_string(const Variant &p_variant, String &r_string, EncodeResourceFunc p_encode_res_func = nullptr, void *p_encode_res_ud = nullptr);

	// A real as the notation writes it inside values: zero as "0", otherwise
	// the C "%lg" form, with more digits only where six would not read back
	// to the same number. p_single formats the 32-bit real of the math types.
	static String real_to_text(double p_real, bool p_single);
};
