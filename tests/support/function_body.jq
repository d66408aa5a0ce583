# SPDX-License-Identifier: MIT
# Where the body of the definition of function $name lies in the source, from
# the AST clang dumps of it (-Xclang -ast-dump=json): prints
#     <first offset> <past last offset>
# the bytes from its opening brace to past its closing one.
def offset_of(location): location.expansionLoc.offset // location.offset;
def end_of(location): (location.expansionLoc // location) | .offset + .tokLen;

select(.kind == "FunctionDecl" and .name == $name)
| .inner[]? | select(.kind == "CompoundStmt")
| "\(offset_of(.range.begin)) \(end_of(.range.end))"
