# SPDX-License-Identifier: MIT
# Where a driver raises, read from the AST clang dumps of its source
# (-Xclang -ast-dump=json, filtered to declarations by name). Prints one line
#     <function> <first offset> <last offset> <how> <text>
# for each raise in the body of a definition of a function named in $names
# (space-separated): a call that is passed one of the texts of
# vistrel_driver.hpp (an object of an ErrorText type), <text> being the
# name of that object. The offsets are bytes into the source, from the first
# to past the last token of the raising statement as the source spells it:
# a raise written through a macro (<how> "macro") spans the macro's name and
# its arguments there, since the line in its message may be that of either
# (the compilers differ); a plain call ("call") spans the call.
def offset_of(location): location.expansionLoc.offset // location.offset;

($names | split(" ")) as $exported
| select(.kind == "FunctionDecl" and (.name as $name | $exported | index([$name]))
         and any(.inner[]?; .kind == "CompoundStmt"))
| .name as $function
# Every location in the function that a macro expansion produced.
| [.. | objects | .range?.begin?, .range?.end? | objects | select(.expansionLoc != null)] as $expanded
| .. | objects | select(.kind != null and (.kind | endswith("CallExpr")))
| [.inner[]? | .. | objects
   | select(.kind == "DeclRefExpr" and .referencedDecl.kind == "VarDecl"
            and (.type.qualType | test("(^|[ :<])ErrorText<")))
   | .referencedDecl.name] as $texts
| select($texts | length > 0)
| if .range.begin.expansionLoc then
      .range.begin.expansionLoc as $macro
      | ([$macro.offset + $macro.tokLen]
         + [$expanded[]
            | select(.expansionLoc.offset == $macro.offset and .expansionLoc.isMacroArgExpansion == true)
            | .spellingLoc.offset + .spellingLoc.tokLen | select(. > $macro.offset)]
         | max) as $last
      | "\($function) \($macro.offset) \($last) macro \($texts[0])"
  else
      "\($function) \(.range.begin.offset) \(.range.end.offset + .range.end.tokLen) call \($texts[0])"
  end
