// Host objects for scripts from a file: an XML model of in-memory objects with ids and classes,
// typed fields and their states, relations, transient data, messages and the interfaces each
// object offers; and the same XML written back after a run.
//
// <objects start="ID" [global="NAME"]>
//   <object id="ID" class="CLASS" [offers="fields arrays relations transientData properties
//                                          restrictions events messages"]>
//     <field name="N" type="WORD" value="TEXT" [disabled="true"] [constant="true"] [label="L"]
//            [restriction="CONDITION"] [fails="REASON"]/>     type "ref": to="ID";
//                                                               type "array": <item .../> children;
//                                                               neither type nor value: no value
//     <relation name="N" [to="ID"]/>   or   <relation name="N" many="true"><to id="ID"/>...</relation>
//     <data name="N" type="WORD" value="TEXT"/>                 (type "ref": to="ID"; an <item> or
//                                                               <data> with neither: no value)
//     <message key="K" severity="0|1|2" id="ID" default="TEXT" [file="F"]>
//       <param name="P" value="TEXT"/>  or  <param name="P" id="ID" default="TEXT" [file="F"]>
//                                               <param .../>...</param>  (a nested message) ...
//     </message>
//     <event kind="fieldChanged|fieldInfoChanged" field="N"/>   (what a run triggered)
//   </object>
// </objects>
// The switches disabled, constant and many take true, false, 1 or 0; absent is false.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
#include "qx/memoryObjects.h"
#include "inputError.h"

namespace calvora {

struct modelObject {
    std::string id, className;
    unsigned offered = qx::memoryObject::all;
    qx::refPtr<qx::memoryObject> object;
};

class objectModel {
public:
    objectModel() = default;
    objectModel(const objectModel&) = delete;
    objectModel& operator=(const objectModel&) = delete;
    // Relations may form cycles: they are dropped first.
    ~objectModel();

    std::vector<modelObject> objects;  // in file order
    std::string start;                 // the id of the script's object
    std::string global;                // empty: the object is the parameter "this"

    const modelObject* find(const std::string& id) const;
    // The id of a model object seen through any of its interfaces; empty for other objects.
    std::string idOf(const qx::intrface::unknown* object) const;
};

// Throws inputError for bad content; a file that is missing, closed or no regular file gets
// the answer of every input (openInput).
std::unique_ptr<objectModel> readObjectModel(const std::string& path);
std::unique_ptr<objectModel> readObjectModel(const char* data, size_t size, const std::string& name);

// The model as XML of the form it was read in, with what a run changed.
std::string writeObjectModel(const objectModel& model);

} // namespace calvora
