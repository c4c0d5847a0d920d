// Plain structs of class "Object" and their shared "[[Object]]" prototype.
#pragma once

class KXObjectBase;

// Makes the object a struct of class "Object" whose prototype is the shared one.
void Struct_InitAsObject(KXObjectBase* object);
// The shared prototype (class "[[Object]]"), made once and kept alive by the root container.
KXObjectBase* Struct_GetObjectPrototype();
