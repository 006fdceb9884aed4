// Nothing of its own: the link check holds a layer and the layers below it.
